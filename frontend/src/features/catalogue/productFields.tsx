// The product form's fields: names, type, unit, bar code (with generation), article, group,
// pictures, discounts and taxes.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { useEntityForm } from '@/components/EntityForm';
import { CheckBox } from '@/components/CheckBox';
import type { DiscountEntity, ProductEntity, TaxEntity } from '@/api/records';
import { translate } from '@/i18n';
import { useDiscountStore } from '@/features/discounts/store';
import { useGroupStore, useTaxStore, useUnitStore } from '@/features/catalogue/stores';
import { ImagePicker } from '@/features/catalogue/productImages';
import type { ProductFormValues } from '@/features/catalogue/productFormModel';
import { PRODUCT_TYPES, generateBarcode } from '@/features/catalogue/productModel';
import { formatNumber } from '@/lib/format';
/** A discount's one-line label: name, " — ", its size and, after ", ", its channels. */
export function discountLabel(d: DiscountEntity): string {
  const value = formatNumber(Number(d.value) || 0, { maxFraction: 3 });
  const size =
    d.discount_unit_type === 'Percent'
      ? `${value} %`
      : d.discount_unit_type === 'Count'
        ? translate('discount.short.size.Count', { value })
        : `${value} ${translate('currency.sum')}`;
  const channels = (d.order_types ?? [])
    .map((o) => translate(`product.channel.${o}`, { defaultValue: '' }))
    .filter((c) => c !== '')
    .join(', ');
  return `${d.name} — ${size}, ${channels || translate(`lists.order_type.${d.order_type}`)}`;
}

export function taxLabel(tax: TaxEntity): string {
  return `${tax.name} (${translate(`lists.order_type.${tax.order_type}`)}, ${String(tax.rate)}%)`;
}

function Field({ label, name, children }: { label: string; name?: keyof ProductFormValues; children: React.ReactNode }) {
  const { t } = useTranslation();
  const { formState } = useEntityForm<ProductFormValues>();
  const error = name ? formState.errors[name]?.message : undefined;
  return (
    <label className="kv-field">
      <span>{t(label)}</span>
      {children}
      {typeof error === 'string' && <small className="kv-field-error">{t(error)}</small>}
    </label>
  );
}

/** A stored choice the loaded list does not hold (yet): its option, so the field shows it. */
function storedOption(id: string | null | undefined, label: string | null, listed: { id?: unknown }[]) {
  if (!id || !label || listed.some((x) => String(x.id) === id)) return null;
  return <option value={id}>{label}</option>;
}

/** `stored`: the product being edited, whose unit and group show before their lists arrive. */
export function ProductFields({ onGenerated, stored }: { onGenerated: (code: string) => void; stored?: ProductEntity | null }) {
  const { t } = useTranslation();
  const { register, watch, setValue, trigger } = useEntityForm<ProductFormValues>();
  const units = useUnitStore((s) => s.items);
  const groups = useGroupStore((s) => s.items);
  const discounts = useDiscountStore((s) => s.items);
  const taxes = useTaxStore((s) => s.items);
  const barCode = watch('bar_code');
  const id = watch('id');
  const images = watch('image_paths');
  const discountIds = watch('discount_ids');
  const taxIds = watch('tax_ids');
  // The choices follow the form's values on every render, also once their lists have arrived
  // after the form was filled (a select keeps no value its options do not have yet).
  const unitId = watch('unit_id');
  const groupId = watch('group_id');
  const storedUnit = stored?.unit ? `${stored.unit.name} (${stored.unit.short_name})` : null;

  return (
    <div className="kv-form-grid">
      <Field label="product.col.name" name="name">
        <input className="p-inputtext p-component" {...register('name')} placeholder={t('product.name_placeholder')} />
      </Field>
      <Field label="product.short_name" name="short_name">
        <input className="p-inputtext p-component" {...register('short_name')} autoComplete="off" autoCorrect="off" spellCheck={false} />
      </Field>
      <Field label="product.col.type" name="product_type">
        <select {...register('product_type')} aria-label={t('product.type_placeholder')}>
          {PRODUCT_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(`product.types.${type}`)}
            </option>
          ))}
        </select>
      </Field>
      <Field label="product.col.unit" name="unit_id">
        <select {...register('unit_id')} value={unitId ?? ''}>
          <option value="" disabled hidden>
            {t('product.unit_placeholder')}
          </option>
          <option value="">{t('product.none')}</option>
          {storedOption(stored?.unit?.id, storedUnit, units)}
          {units.map((u) => (
            <option key={String(u.id)} value={String(u.id)}>
              {u.name} ({u.short_name})
            </option>
          ))}
        </select>
      </Field>
      <div className="kv-span-2">
        <Field label="product.col.group">
          <select {...register('group_id', { setValueAs: (v: unknown) => (typeof v === 'string' && v !== '' ? v : null) })} value={groupId ?? ''}>
            <option value="">{t('product.none')}</option>
            {storedOption(stored?.group?.id, stored?.group?.name ?? null, groups)}
            {groups.map((g) => (
              <option key={String(g.id)} value={String(g.id)}>
                {g.name}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <Field label="product.col.article" name="article">
        <input className="p-inputtext p-component" {...register('article')} placeholder={t('product.article_placeholder')} inputMode="decimal" autoComplete="off" />
      </Field>
      <Field label="product.col.bar_code" name="bar_code">
        <span className="kv-inline">
          <input
            className="p-inputtext p-component"
            {...register('bar_code')}
            placeholder={t('product.col.bar_code')}
            autoComplete="off"
            onKeyDown={(e) => {
              // A scanner ends its code with Enter: neither submit nor move on.
              if (e.key === 'Enter') e.preventDefault();
            }}
          />
          <Button
            type="button"
            outlined
            icon="pi pi-refresh"
            aria-label={t('product.generate')}
            tooltip={t('product.generate')}
            disabled={(barCode ?? '') !== ''}
            onClick={() => {
              const code = generateBarcode();
              onGenerated(code);
              setValue('bar_code', code, { shouldDirty: true });
              void trigger('bar_code');
            }}
          />
        </span>
      </Field>
      <div className="kv-span-2">
        <Field label="product.photos">
          <ImagePicker
            productId={id}
            paths={images ?? []}
            onChange={(paths) => setValue('image_paths', paths, { shouldDirty: true, shouldValidate: true })}
          />
        </Field>
      </div>
      <div className="kv-span-2">
        <span className="kv-field-label">{t('product.discounts')}</span>
        <CheckBox
          items={discounts.map((d) => ({ id: String(d.id), name: discountLabel(d) }))}
          selectedIds={discountIds ?? []}
          onSelectionChange={(ids) => setValue('discount_ids', ids.map(String), { shouldDirty: true })}
        />
      </div>
      <div className="kv-span-2">
        <span className="kv-field-label">{t('product.taxes')}</span>
        <CheckBox
          items={taxes.map((tax) => ({ id: String(tax.id), name: taxLabel(tax) }))}
          selectedIds={taxIds ?? []}
          onSelectionChange={(ids) => setValue('tax_ids', ids.map(String), { shouldDirty: true })}
        />
      </div>
    </div>
  );
}

