// The documents report's filter dialog: the text, the shift or dates, the order type, product,
// group, client, company and order number.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { GroupEntity, OrderType, ProductEntity } from '@/api/records';
import { OrderTypeValues } from '@/api/records';
import { ClientSelect, useClients } from '@/features/orders/ClientChoice';
import { ShiftOrRange } from '@/features/reports/ui/ShiftOrRange';
import { EMPTY_FILTERS, docTypeLabel, type Filters } from '@/features/reports/movementsFilters';

export function MovementsFiltersDialog({ open, value, products, groups, onApply, onClose }: { open: boolean; value: Filters; products: ProductEntity[]; groups: GroupEntity[]; onApply: (f: Filters) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState(value);
  const clients = useClients(open);
  return (
    <Dialog visible={open} onHide={onClose} onShow={() => setForm(value)} modal header={t('report.filters')} className="kv-filter-dialog">
      <label className="kv-field">
        <span>{t('report.search')}</span>
        <InputText placeholder={t('movements.search_orders')} aria-label={t('report.search')} value={form.search} onChange={(e) => setForm({ ...form, search: e.target.value })} />
      </label>
      <ShiftOrRange value={form.date} onChange={(date) => setForm({ ...form, date })} />
      <label className="kv-field">
        <span>{t('movements.order_type')}</span>
        <select aria-label={t('movements.order_type')} value={form.orderType} onChange={(e) => setForm({ ...form, orderType: e.target.value as OrderType | '' })}>
          <option value="">{t('common.all')}</option>
          {OrderTypeValues.map((v) => (
            <option key={v} value={v}>
              {docTypeLabel(t, v)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('movements.product')}</span>
        <select aria-label={t('movements.product')} value={form.productId} onChange={(e) => setForm({ ...form, productId: e.target.value })}>
          <option value="">{t('common.all')}</option>
          {products.map((p) => (
            <option key={p.id} value={p.id ?? ''}>
              {p.name}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('movements.product_group')}</span>
        <select aria-label={t('movements.product_group')} value={form.groupId} onChange={(e) => setForm({ ...form, groupId: e.target.value })}>
          <option value="">{t('common.all')}</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id ?? ''}>
              {g.name}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('movements.client')}</span>
        <ClientSelect clients={clients} value={form.clientId} onChange={(clientId) => setForm({ ...form, clientId })} />
      </label>
      <label className="kv-field">
        <span>{t('order.company')}</span>
        <InputText aria-label={t('order.company')} value={form.company} onChange={(e) => setForm({ ...form, company: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('order.order_id')}</span>
        <InputText aria-label={t('order.order_id')} value={form.id} onChange={(e) => setForm({ ...form, id: e.target.value })} />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" text label={t('report.clear_filters')} onClick={() => onApply(EMPTY_FILTERS)} />
        <Button type="button" label={t('report.apply')} onClick={() => onApply(form)} />
      </div>
    </Dialog>
  );
}
