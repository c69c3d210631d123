// The limits of a contract car: what each has used in its period, the inline limit form, removal.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import type { ContractCarEntity, ContractProductEntity, LimitConsumption, LimitEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useCardCommands } from '@/features/clients/cardStore';
import {
  CAR_LIMIT_PERIODS, CAR_LIMIT_TYPES, carLimitReady, carLimitToSave, isBounded, limitUsage, newCarLimitForm, type CarLimitForm,
} from '@/features/contracts/carModel';
import { shownDay, today } from '@/features/contracts/contractModel';
import type { CarDetails, CarDetailsCache } from '@/features/contracts/useCarDetails';
import { formatMoneyWithUnit, formatNumber } from '@/lib/format';


/** A quantity of a limit: money for a sum limit, else litres with up to 2 decimals. */
function limitQuantity(type: LimitEntity['limit_type'], n: number, litres: string): string {
  return type === 'LimitSumm' ? formatMoneyWithUnit(n) : `${formatNumber(n, { maxFraction: 2 })}${litres}`;
}

function LimitRow({ limit, used, onDelete }: { limit: LimitEntity; used: LimitConsumption | undefined; onDelete: () => void }) {
  const { t } = useTranslation();
  const bounded = isBounded(limit.limit_type);
  const usage = limitUsage(limit, used);
  const quantity = (n: number) => limitQuantity(limit.limit_type, n, t('contract.liters'));
  return (
    <li data-testid="car-limit">
      <div>
        {t(`contract.limit_type.${limit.limit_type}`)}
        {bounded && ` · ${t(`contract.limit_period.${limit.period_type}`)}`}
        {bounded && ` · ${quantity(limit.limit_value)}`}
        {' · '}
        {shownDay(limit.d_begin)} – {shownDay(limit.d_end)} · {limit.product?.name ?? t('contract.all_products')}
        {limit.comment ? ` · ${limit.comment}` : ''}
        <Button type="button" text severity="danger" icon="pi pi-trash" aria-label={t('contract.delete_limit')} onClick={onDelete} />
      </div>
      {usage && (
        <div data-testid="limit-usage">
          <small>
            {t('contract.limit_used')}: {quantity(usage.consumed)} · {t('contract.limit_left')}: {quantity(usage.left)}
          </small>
          <div className="kv-bar">
            <div className={`kv-bar-${usage.tone}`} style={{ width: `${usage.percent}%` }} />
          </div>
        </div>
      )}
    </li>
  );
}

function LimitInlineForm({ quotas, carId, onCancel, onSaved }: { quotas: ContractProductEntity[]; carId: string; onCancel: () => void; onSaved: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<CarLimitForm>(() => newCarLimitForm(today()));
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<CarLimitForm>) => setForm((f) => ({ ...f, ...patch }));
  const bounded = isBounded(form.limitType);
  const products = quotas.filter((q) => q.product?.id);
  const save = () => {
    setSaving(true);
    useCardCommands
      .getState()
      .saveLimit(carLimitToSave(form, carId))
      .then(() => {
        showSuccessToast('contract.limit_saved');
        onSaved();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setSaving(false));
  };
  return (
    <div className="kv-card" data-testid="limit-form">
      <label className="kv-field">
        <span>{t('contract.limit_type_label')}</span>
        <select name="limit_type" value={form.limitType} onChange={(e) => set({ limitType: e.target.value as CarLimitForm['limitType'] })}>
          {CAR_LIMIT_TYPES.map((v) => (
            <option key={v} value={v}>
              {t(`contract.limit_type.${v}`)}
            </option>
          ))}
        </select>
      </label>
      {bounded && (
        <label className="kv-field">
          <span>{t('contract.limit_period_label')}</span>
          <select name="period_type" value={form.periodType} onChange={(e) => set({ periodType: e.target.value as CarLimitForm['periodType'] })}>
            {CAR_LIMIT_PERIODS.map((v) => (
              <option key={v} value={v}>
                {t(`contract.limit_period.${v}`)}
              </option>
            ))}
          </select>
        </label>
      )}
      {bounded && products.length > 0 && (
        <label className="kv-field">
          <span>{t('contract.limit_product')}</span>
          <select name="limit_product" value={form.productId} onChange={(e) => set({ productId: e.target.value })}>
            <option value="">{t('contract.all_products')}</option>
            {products.map((q) => (
              <option key={q.id ?? q.product?.id} value={q.product?.id ?? ''}>
                {q.product?.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {bounded && (
        <label className="kv-field">
          <span>{t('contract.limit_value')}</span>
          <input type="number" name="limit_value" min={0} value={form.value} onChange={(e) => set({ value: e.target.value })} />
        </label>
      )}
      <label className="kv-field">
        <span>{t('contract.card_valid_from')}</span>
        <input type="date" name="limit_d_begin" className="p-inputtext" value={form.dBegin} onChange={(e) => set({ dBegin: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('contract.card_valid_to')}</span>
        <input type="date" name="limit_d_end" className="p-inputtext" value={form.dEnd} onChange={(e) => set({ dEnd: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('contract.limit_comment')}</span>
        <InputText name="limit_comment" value={form.comment} onChange={(e) => set({ comment: e.target.value })} />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onCancel} />
        <Button type="button" label={t('control.save')} disabled={saving || !carLimitReady(form)} onClick={save} />
      </div>
    </div>
  );
}

export function CarLimits({ car, quotas, details, reload, cache }: {
  car: ContractCarEntity;
  quotas: ContractProductEntity[];
  details: CarDetails;
  reload: () => void;
  cache: CarDetailsCache;
}) {
  const { t } = useTranslation();
  const carId = car.id ?? '';
  const remove = (limit: LimitEntity) =>
    useCardCommands
      .getState()
      .deleteLimit(limit.id ?? '')
      .then(() => {
        showSuccessToast('contract.limit_deleted');
        cache.update(carId, (d) => {
          const usage = { ...d.usage };
          if (limit.id) delete usage[limit.id];
          return { ...d, limits: d.limits.filter((l) => l.id !== limit.id), usage };
        });
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  return (
    <section data-testid="car-limits">
      <h5>{t('contract.limits_section')}</h5>
      {details.limits.length === 0 ? (
        <p>{t('contract.no_limits')}</p>
      ) : (
        <ul className="kv-plain-list">
          {details.limits.map((l) => (
            <LimitRow key={l.id ?? ''} limit={l} used={l.id ? details.usage[l.id] : undefined} onDelete={() => void remove(l)} />
          ))}
        </ul>
      )}
      <CarLimitAdder quotas={quotas} carId={carId} reload={reload} />
    </section>
  );
}

function CarLimitAdder({ quotas, carId, reload }: { quotas: ContractProductEntity[]; carId: string; reload: () => void }) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  if (!adding) return <Button type="button" outlined label={t('contract.add_limit')} onClick={() => setAdding(true)} />;
  return (
    <LimitInlineForm
      quotas={quotas}
      carId={carId}
      onCancel={() => setAdding(false)}
      onSaved={() => {
        setAdding(false);
        reload();
      }}
    />
  );
}

