// The product form: create and edit, bar code generation, pictures, discounts and taxes, and the
// restore offer for a bar code or article held by a deleted product.
import { useEffect, useMemo, useRef } from 'react';
import { z } from 'zod';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { EntityForm, useEntityForm } from '@/components/EntityForm';
import { CheckBox } from '@/components/CheckBox';
import type { DiscountEntity, ProductEntity, ProductInputDTO, TaxEntity } from '@/api/records';
import { translate } from '@/i18n';
import { showErrorToast, showErrorWithAction, showSuccessToast } from '@/app/toast';
import { useDiscountStore } from '@/features/discounts/store';
import { useGroupStore, useTaxStore, useUnitStore } from '@/features/catalogue/stores';
import { useProductStore } from '@/features/catalogue/productStore';
import { productApi } from '@/features/catalogue/productApi';
import { ImagePicker } from '@/features/catalogue/productImages';
import {
  PRODUCT_TYPES, findDeletedProduct, generateBarcode, idsOf, imageList, uniqueFieldOf,
} from '@/features/catalogue/productModel';

const productSchema = z.object({
  id: z.string().nullable(),
  name: z.string().trim().min(1, 'product.rule.name'),
  short_name: z.string().trim().min(1, 'product.rule.short_name'),
  product_type: z.enum(['FuelLiquid', 'FuelGaseous', 'Service', 'Product', 'Electricity']),
  unit_id: z.string({ invalid_type_error: 'product.rule.unit' }).min(1, 'product.rule.unit'),
  bar_code: z.string().trim().min(1, 'product.rule.bar_code'),
  article: z.string().trim().min(1, 'product.rule.article'),
  group_id: z.string().nullable(),
  discount_ids: z.array(z.string()),
  tax_ids: z.array(z.string()),
  image_paths: z.array(z.string()).max(10),
});

export type ProductFormValues = z.infer<typeof productSchema>;

/** The form's working copy of a product; a new one starts empty, type "Product". */
export function productFormValues(p: ProductEntity | null): ProductFormValues {
  return {
    id: p?.id ?? null,
    name: p?.name ?? '',
    short_name: p?.short_name ?? '',
    product_type: p?.product_type ?? 'Product',
    unit_id: (p?.unit?.id as string | undefined) ?? '',
    bar_code: p?.bar_code ?? '',
    article: p?.article ?? '',
    group_id: (p?.group?.id as string | undefined) ?? null,
    discount_ids: idsOf(p?.discounts),
    tax_ids: idsOf(p?.taxes),
    image_paths: imageList(p?.image_paths),
  };
}

export function toProductInput(v: ProductFormValues): ProductInputDTO {
  return {
    id: v.id,
    name: v.name.trim(),
    short_name: v.short_name.trim(),
    product_type: v.product_type,
    unit_id: v.unit_id,
    bar_code: v.bar_code.trim(),
    article: v.article.trim(),
    group_id: v.group_id || null,
    discount_ids: v.discount_ids,
    tax_ids: v.tax_ids,
    image_paths: v.image_paths,
  };
}

/** A discount's one-line label: name, " — ", its size and, after ", ", its channels. */
export function discountLabel(d: DiscountEntity): string {
  const value = new Intl.NumberFormat('ru-RU').format(Number(d.value) || 0);
  const size =
    d.discount_unit_type === 'Percent'
      ? `${value} %`
      : d.discount_unit_type === 'Count'
        ? `каждая ${value}-я бесплатно`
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

function ProductFields({ onGenerated }: { onGenerated: (code: string) => void }) {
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
        <select {...register('unit_id')}>
          <option value="" disabled hidden>
            {t('product.unit_placeholder')}
          </option>
          <option value="">{t('product.none')}</option>
          {units.map((u) => (
            <option key={String(u.id)} value={String(u.id)}>
              {u.name} ({u.short_name})
            </option>
          ))}
        </select>
      </Field>
      <div className="kv-span-2">
        <Field label="product.col.group">
          <select {...register('group_id', { setValueAs: (v: unknown) => (typeof v === 'string' && v !== '' ? v : null) })}>
            <option value="">{t('product.none')}</option>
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

const GENERATED_RETRIES = 5;

/** Saves; a generated bar code that another product holds is generated again. */
export async function saveWithFreshBarcode(
  input: ProductInputDTO,
  generated: boolean,
  save: (p: ProductInputDTO) => Promise<ProductEntity>,
  now: () => number = Date.now,
): Promise<ProductEntity> {
  let record = input;
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await save(record);
    } catch (e) {
      const field = uniqueFieldOf(e instanceof Error ? e.message : String(e));
      if (!generated || field !== 'bar_code' || attempt >= GENERATED_RETRIES) throw e;
      // The code holds whole seconds: step a second further for each repeat.
      let code = generateBarcode(now() + (attempt + 1) * 1000);
      if (code === record.bar_code) code = generateBarcode(now() + (attempt + 2) * 1000);
      record = { ...record, bar_code: code };
    }
  }
}

/** The restore offer: finds the deleted product holding the value and restores it. */
export async function restoreDeleted(field: 'bar_code' | 'article', value: string): Promise<'restored' | 'not_found'> {
  const all = (await productApi.getAllProducts()) ?? [];
  const found = findDeletedProduct(all, field, value);
  if (!found?.id) return 'not_found';
  await useProductStore.getState().restoreProduct(found.id);
  return 'restored';
}

export interface ProductFormProps {
  visible: boolean;
  product: ProductEntity | null;
  onHide: () => void;
  onSaved: () => void;
}

export function ProductForm({ visible, product, onHide, onSaved }: ProductFormProps) {
  const { t } = useTranslation();
  const initial = useMemo(() => productFormValues(product), [product]);
  const generatedCode = useRef<string | null>(null);

  useEffect(() => {
    if (!visible) return;
    generatedCode.current = null;
    const log = (what: string) => (e: unknown) => console.error(`[Products] Failed to load ${what}:`, e);
    useUnitStore.getState().load().catch(log('units'));
    useGroupStore.getState().load().catch(log('groups'));
    useDiscountStore.getState().load().catch(log('discounts'));
    useTaxStore.getState().load().catch(log('taxes'));
  }, [visible]);

  const save = async (values: ProductFormValues) => {
    const input = toProductInput(values);
    const generated = generatedCode.current !== null && generatedCode.current === input.bar_code;
    try {
      await saveWithFreshBarcode(input, generated, (p) => useProductStore.getState().saveProduct(p));
    } catch (e) {
      const message = e instanceof Error && e.message ? e.message : 'product.save_failed';
      const field = uniqueFieldOf(message);
      if (field && !input.id) {
        const value = input[field];
        const text = translate('product.exists_deleted', { field, value });
        showErrorWithAction(text, translate('product.restore'), () => {
          restoreDeleted(field, value).then(
            (outcome) => {
              if (outcome === 'not_found') showErrorToast('product.restore_not_found');
              else {
                showSuccessToast('product.restored');
                onHide();
                onSaved();
              }
            },
            (err: unknown) => showErrorToast(err instanceof Error && err.message ? err.message : 'product.restore_failed'),
          );
        });
        throw new Error(text);
      }
      showErrorToast(message);
      throw new Error(message);
    }
    showSuccessToast('product.saved');
    onSaved();
  };

  return (
    <EntityForm<ProductFormValues>
      visible={visible}
      onHide={onHide}
      header={t(product?.id ? 'product.edit_title' : 'product.add_title')}
      schema={productSchema}
      initialData={initial}
      onSave={save}
    >
      <ProductFields
        onGenerated={(code) => {
          generatedCode.current = code;
        }}
      />
    </EntityForm>
  );
}
