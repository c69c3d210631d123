// The limits of one contract car: the list with what each has consumed in its current period,
// the limit form and the removal. The contract details open it for a car.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { LimitDTO, LimitEntity, LimitPeriodType, LimitType } from '@/api/records';
import { DeleteWithConfirmButton } from '@/components/DeleteWithConfirm';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { formatListDate, formatMoneyWithUnit, formatQuantity } from '@/lib/format';
import { useCarLimits } from '@/features/clients/useCarLimits';
import { addDays, dayOf, dayToInstant } from '@/features/clients/cardModel';

const LIMIT_TYPES: LimitType[] = ['LimitVolume', 'LimitSumm', 'Unlimited'];
const PERIODS: LimitPeriodType[] = ['Day', 'Week', 'Month', 'Total'];

interface LimitForm {
  id: string | null;
  limitType: LimitType;
  periodType: LimitPeriodType;
  productId: string;
  dBegin: string;
  dEnd: string;
  value: string;
  comment: string;
}

function limitForm(l: LimitEntity | null): LimitForm {
  const today = new Date().toISOString().slice(0, 10);
  if (!l) return { id: null, limitType: 'LimitVolume', periodType: 'Day', productId: '', dBegin: today, dEnd: addDays(today, 365), value: '', comment: '' };
  return {
    id: l.id ?? null,
    limitType: l.limit_type,
    periodType: l.period_type,
    productId: l.product?.id ?? '',
    dBegin: dayOf(l.d_begin),
    dEnd: dayOf(l.d_end),
    value: String(l.limit_value),
    comment: l.comment,
  };
}

/** The record `save_limit` receives for a car. */
export function limitToSave(f: LimitForm, contractCarId: string): LimitDTO {
  return {
    id: f.id,
    device_id: '',
    contract_car_id: contractCarId,
    limit_type: f.limitType,
    period_type: f.periodType,
    product_id: f.productId.trim() === '' ? null : f.productId.trim(),
    d_begin: dayToInstant(f.dBegin),
    d_end: dayToInstant(f.dEnd),
    include_holidays: false,
    limit_value: Number(f.value) || 0,
    discount_id: null,
    comment: f.comment.trim(),
    created_at: '',
    updated_at: '',
    deleted_at: null,
    version: 1,
  };
}

function LimitFormDialog({
  initial,
  contractCarId,
  onClose,
  onSave,
}: {
  initial: LimitForm;
  contractCarId: string;
  onClose: () => void;
  onSave: (dto: LimitDTO) => Promise<void>;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState(initial);
  const set = (patch: Partial<LimitForm>) => setForm((f) => ({ ...f, ...patch }));
  const save = () =>
    onSave(limitToSave(form, contractCarId))
      .then(() => showSuccessToast(form.id ? 'success.data_updated' : 'success.data_created'))
      .catch((e: unknown) => showErrorToast(failureText(e)));
  return (
    <Dialog visible onHide={onClose} header={t(form.id ? 'limit.edit' : 'limit.add')} modal className="kv-form-dialog">
      <label className="kv-field">
        <span>{t('limit.limit_type')}</span>
        <select value={form.limitType} onChange={(e) => set({ limitType: e.target.value as LimitType })}>
          {LIMIT_TYPES.map((v) => (
            <option key={v} value={v}>
              {t(`limit.type.${v}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('limit.period_type')}</span>
        <select value={form.periodType} onChange={(e) => set({ periodType: e.target.value as LimitPeriodType })}>
          {PERIODS.map((v) => (
            <option key={v} value={v}>
              {t(`limit.period.${v}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('limit.value')}</span>
        <InputText inputMode="decimal" value={form.value} onChange={(e) => set({ value: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('limit.product')}</span>
        <InputText value={form.productId} placeholder={t('limit.all_products')} onChange={(e) => set({ productId: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('card.valid_from')}</span>
        <input type="date" className="p-inputtext" value={form.dBegin} onChange={(e) => set({ dBegin: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('card.valid_to')}</span>
        <input type="date" className="p-inputtext" value={form.dEnd} onChange={(e) => set({ dEnd: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('card.comment')}</span>
        <InputText value={form.comment} onChange={(e) => set({ comment: e.target.value })} />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t('control.save')} onClick={() => void save()} />
      </div>
    </Dialog>
  );
}

export function LimitsDialog({ contractCarId, title, onClose }: { contractCarId: string; title: string; onClose: () => void }) {
  const { t } = useTranslation();
  const { limits, used, save, remove: removeLimit } = useCarLimits(contractCarId);
  const [editing, setEditing] = useState<LimitForm | null>(null);
  return (
    <Dialog visible onHide={onClose} header={`${title} — ${t('limit.title')}`} modal style={{ width: 'min(720px, 96vw)' }}>
      {limits.length === 0 ? (
        <div>{t('limit.none')}</div>
      ) : (
        <ul>
          {limits.map((l) => {
            const c = l.id ? used[l.id] : undefined;
            const consumed = l.limit_type === 'LimitSumm' ? formatMoneyWithUnit(c?.total_amount ?? 0) : formatQuantity(c?.total_volume ?? 0);
            return (
              <li key={l.id ?? ''} data-testid="limit-row">
                {t(`limit.type.${l.limit_type}`)} · {t(`limit.period.${l.period_type}`)} · {l.limit_value} ·{' '}
                {l.product?.name ?? t('limit.all_products')} · {formatListDate(l.d_begin)} – {formatListDate(l.d_end)} ·{' '}
                {t('limit.consumed')}: {consumed}
                <Button type="button" text icon="pi pi-pencil" aria-label={t('control.edit')} onClick={() => setEditing(limitForm(l))} />
                <DeleteWithConfirmButton
                  row={l}
                  onDelete={removeLimit}
                  title={t('limit.delete_confirm')}
                  question={() => t('limit.delete_confirm')}
                />
              </li>
            );
          })}
        </ul>
      )}
      <div className="kv-form-buttons">
        <Button type="button" label={t('limit.add')} onClick={() => setEditing(limitForm(null))} />
        <Button type="button" outlined label={t('common.close')} onClick={onClose} />
      </div>
      {editing && (
        <LimitFormDialog
          initial={editing}
          contractCarId={contractCarId}
          onClose={() => setEditing(null)}
          onSave={async (dto) => {
            await save(dto);
            setEditing(null);
          }}
        />
      )}
    </Dialog>
  );
}
