// The tax screen: the rates with their start day, the order type they apply to and whether the
// price includes them.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import { type Column } from '@/components/EntityTable';
import { useEntityForm } from '@/components/EntityForm';
import type { OrderType, TaxDTO, TaxEntity } from '@/api/records';
import { useTaxStore } from '@/features/catalogue/stores';
import { dayText, dayToUtcText, filterTaxes, localDay } from '@/features/catalogue/referenceFilters';
import { R, ReferenceScreen, FieldError, TextField, SelectField, selectFilter, badge } from '@/features/catalogue/referenceScreen';

const TAX_ORDER_TYPES: OrderType[] = ['Income', 'Outcome', 'Sale', 'SaleDispenser', 'Returns'];

const taxSchema = z.object({
  name: z.string().trim().min(1, `${R}.tax.name_required`),
  short_name: z.string().trim().min(1, `${R}.tax.short_name_required`).max(10, `${R}.tax.max_10`),
  rate: z.coerce.number().min(0, `${R}.tax.rate_min`).max(100, `${R}.tax.rate_max`),
  d_begin: z.string().min(1),
  order_type: z.enum(['Income', 'Outcome', 'Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Returns', 'WriteOff']),
  is_inclusive: z.boolean(),
});
type TaxForm = z.infer<typeof taxSchema>;

function TaxFields() {
  const { t } = useTranslation();
  const { register } = useEntityForm<TaxForm>();
  return (
    <>
      <TextField<TaxForm> name="name" label={`${R}.common.name`} placeholder={`${R}.tax.name_placeholder`} />
      <TextField<TaxForm> name="short_name" label={`${R}.tax.short_name`} placeholder={`${R}.tax.short_name_placeholder`} maxLength={10} />
      <label className="kv-field">
        <span>{t(`${R}.tax.rate`)}</span>
        <span className="kv-input-suffix">
          <input className="p-inputtext" type="number" min={0} max={100} step={0.01} placeholder={t(`${R}.tax.rate_placeholder`)} {...register('rate')} />
          <span>%</span>
        </span>
        <FieldError name="rate" />
      </label>
      <label className="kv-field">
        <span>{t(`${R}.tax.d_begin`)}</span>
        <input className="p-inputtext" type="date" placeholder={t(`${R}.tax.date_placeholder`)} {...register('d_begin')} />
      </label>
      <SelectField<TaxForm>
        name="order_type"
        label={`${R}.tax.order_type`}
        placeholder={`${R}.tax.order_type_placeholder`}
        options={TAX_ORDER_TYPES.map((v) => ({ value: v, label: t(`${R}.tax.order_types.${v}`) }))}
      />
      <label className="kv-field kv-switch-field">
        <input type="checkbox" {...register('is_inclusive')} />
        <span>{t(`${R}.tax.inclusive`)}</span>
        <small className="kv-muted">{t(`${R}.tax.inclusive_hint`)}</small>
      </label>
    </>
  );
}

export function TaxPage() {
  const { t } = useTranslation();
  const columns = useMemo<Column<TaxEntity>[]>(
    () => [
      {
        key: 'name', header: t(`${R}.common.name`), accessor: 'name',
        render: (r) => (
          <span>
            <span>{r.name}</span>
            <br />
            <small className="kv-muted">{r.short_name}</small>
          </span>
        ),
      },
      { key: 'short_name', header: t(`${R}.tax.short_name`), accessor: 'short_name', render: (r) => badge(r.short_name, 'kv-outlined kv-mono') },
      { key: 'rate', header: t(`${R}.tax.rate`), accessor: (r) => Number(r.rate), render: (r) => badge(`${Number(r.rate)}%`) },
      {
        key: 'is_inclusive', header: t(`${R}.tax.inclusive`), accessor: 'is_inclusive',
        render: (r) =>
          r.is_inclusive ? (
            <span className="kv-positive"><i className="pi pi-check" /> {t(`${R}.tax.included`)}</span>
          ) : (
            <span className="kv-negative"><i className="pi pi-times" /> {t(`${R}.tax.excluded`)}</span>
          ),
      },
      { key: 'd_begin', header: t(`${R}.tax.d_begin`), accessor: 'd_begin', render: (r) => dayText(r.d_begin) },
    ],
    [t],
  );
  const all = t(`${R}.common.all`);
  return (
    <ReferenceScreen<TaxEntity, TaxDTO, TaxForm>
      area="tax"
      title="menu.dictionary.taxes"
      store={useTaxStore}
      columns={columns}
      filterFields={[
        { key: 'rateFrom', label: `${R}.tax.rate_from`, component: <input className="p-inputtext" type="number" /> },
        { key: 'rateTo', label: `${R}.tax.rate_to`, component: <input className="p-inputtext" type="number" /> },
        {
          key: 'kind', label: `${R}.tax.kind`,
          component: selectFilter([{ value: 'inclusive', label: t(`${R}.tax.included`) }, { value: 'exclusive', label: t(`${R}.tax.excluded`) }], all),
        },
        {
          key: 'status', label: `${R}.tax.status`,
          component: selectFilter([{ value: 'active', label: t(`${R}.tax.active`) }, { value: 'pending', label: t(`${R}.tax.pending`) }], all),
        },
      ]}
      applyFilters={(rows, search, f) =>
        filterTaxes(rows, {
          search,
          rateFrom: f.rateFrom === undefined ? undefined : Number(f.rateFrom),
          rateTo: f.rateTo === undefined ? undefined : Number(f.rateTo),
          kind: f.kind as 'inclusive' | 'exclusive' | undefined,
          status: f.status as 'active' | 'pending' | undefined,
        })
      }
      schema={taxSchema}
      toForm={(row) =>
        row
          ? { name: row.name, short_name: row.short_name, rate: Number(row.rate), d_begin: localDay(row.d_begin), order_type: row.order_type, is_inclusive: row.is_inclusive }
          : { name: '', short_name: '', rate: 0, d_begin: localDay(new Date()), order_type: 'Sale', is_inclusive: false }
      }
      toDto={(v, row) => ({ id: row?.id ?? null, ...v, d_begin: dayToUtcText(v.d_begin) })}
      form={<TaxFields />}
    />
  );
}

