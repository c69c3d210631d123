// The product form: create and edit, bar code generation, pictures, discounts and taxes, and the
// restore offer for a bar code or article held by a deleted product.
import { useEffect, useMemo, useRef } from 'react';
import { z } from 'zod';
import { useTranslation } from 'react-i18next';
import { EntityForm } from '@/components/EntityForm';
import type { ProductEntity, ProductInputDTO } from '@/api/records';
import { translate } from '@/i18n';
import { showErrorToast, showErrorWithAction, showSuccessToast } from '@/app/toast';
import { useDiscountStore } from '@/features/discounts/store';
import { useGroupStore, useTaxStore, useUnitStore } from '@/features/catalogue/stores';
import { useProductStore } from '@/features/catalogue/productStore';
import { ProductFields } from '@/features/catalogue/productFields';
import { generateBarcode, idsOf, imageList, uniqueFieldOf } from '@/features/catalogue/productModel';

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
          useProductStore
            .getState()
            .restoreDeleted(field, value)
            .then(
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
