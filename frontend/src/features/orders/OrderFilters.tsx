// The order list's filter dialog: id, type, client, company, a shift or a date range, deleted.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { ClientEntity, OrderFilter, OrderType } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { formatListDate } from '@/lib/format';
import { ClientSelect } from '@/features/orders/ClientChoice';
import { useOrderStore } from '@/features/orders/orderStore';
import { chequeNumber } from '@/features/orders/orderModel';
import { orderFilterOf, type OrderFilterForm } from '@/features/orders/orderFilters';
import { failureOf } from '@/features/orders/panelHelpers';
import { useRecentShifts } from '@/features/orders/useRecentShifts';

const FILTER_TYPES: OrderType[] = ['Income', 'Outcome', 'Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Returns'];

export function OrderFilters({ open, onClose, clients, filters }: { open: boolean; onClose: () => void; clients: ClientEntity[]; filters: OrderFilter }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<OrderFilterForm>({});
  const { shifts } = useRecentShifts(open, filters);
  useEffect(() => {
    if (!open) return;
    setForm({
      id: filters.id ?? '', order_type: filters.order_type ?? '', client_id: filters.client_id ?? '', company: filters.company ?? '',
      include_deleted: filters.include_deleted === true,
    });
  }, [open, filters]);
  const put = (patch: Partial<OrderFilterForm>) => setForm((f) => ({ ...f, ...patch }));
  return (
    <Dialog visible={open} onHide={onClose} header={t('control.filters')} modal className="kv-filter-dialog">
      <label className="kv-field">
        <span>{t('common.search')}</span>
        <input value={form.search ?? ''} onChange={(e) => put({ search: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('order.order_id')}</span>
        <input aria-label={t('order.order_id')} value={form.id ?? ''} onChange={(e) => put({ id: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('order.order_type')}</span>
        <select value={form.order_type ?? ''} onChange={(e) => put({ order_type: e.target.value as OrderType | '' })}>
          <option value="">{t('common.all')}</option>
          {FILTER_TYPES.map((ty) => (
            <option key={ty} value={ty}>
              {t(`lists.order_type.${ty}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('order.client')}</span>
        <ClientSelect clients={clients} value={form.client_id ?? ''} onChange={(client_id) => put({ client_id })} />
      </label>
      <label className="kv-field">
        <span>{t('order.company')}</span>
        <input value={form.company ?? ''} onChange={(e) => put({ company: e.target.value })} />
      </label>
      <fieldset className="kv-field">
        <legend>{t('order.created_date_filter_by')}</legend>
        <select aria-label={t('order.by_shift')} value={form.shift_id ?? ''} onChange={(e) => {
          const shift = shifts.find((s) => s.id === e.target.value);
          put({ shift_id: e.target.value, shift: shift ? { d_open: shift.d_open, d_close: shift.d_close ?? null } : null, from: '', to: '' });
        }}>
          <option value="">{t('order.by_date_range')}</option>
          {shifts.map((s) => (
            <option key={s.id} value={s.id ?? ''}>
              {chequeNumber(s.id)} {formatListDate(s.d_open)} – {s.d_close ? formatListDate(s.d_close) : '…'}
            </option>
          ))}
        </select>
        {!form.shift_id && (
          <span className="kv-date-range">
            <input type="date" aria-label={t('order.date_from')} value={form.from ?? ''} max={form.to || undefined} onChange={(e) => put({ from: e.target.value })} />
            <input type="date" aria-label={t('order.date_to')} value={form.to ?? ''} min={form.from || undefined} onChange={(e) => put({ to: e.target.value })} />
          </span>
        )}
      </fieldset>
      <label className="kv-check">
        <input type="checkbox" checked={form.include_deleted === true} onChange={(e) => put({ include_deleted: e.target.checked })} /> {t('order.include_deleted')}
      </label>
      <div className="kv-form-buttons">
        <Button
          type="button"
          text
          label={t('control.clear_filters')}
          onClick={() => {
            setForm({});
            void useOrderStore.getState().clearFilters().catch((e: unknown) => showErrorToast(failureOf(e)));
            onClose();
          }}
        />
        <Button
          type="button"
          label={t('control.apply')}
          onClick={() => {
            void useOrderStore.getState().setFilters(orderFilterOf(form, new Date())).catch((e: unknown) => showErrorToast(failureOf(e)));
            onClose();
          }}
        />
      </div>
    </Dialog>
  );
}
