// The product form: create and edit, bar code generation, pictures, discounts and taxes, and the
// restore offer for a bar code or article held by a deleted product.
import { useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { EntityForm } from '@/components/EntityForm';
import type { ProductEntity, ProductInputDTO } from '@/api/records';
import { translate } from '@/i18n';
import { showErrorToast, showErrorWithAction, showSuccessToast } from '@/app/toast';
import { useDiscountStore } from '@/features/discounts/store';
import { useGroupStore, useTaxStore, useUnitStore } from '@/features/catalogue/stores';
import { useProductStore } from '@/features/catalogue/productStore';
import { ProductFields } from '@/features/catalogue/productFields';
import { generateBarcode, uniqueFieldOf } from '@/features/catalogue/productModel';
import { productFormValues, productSchemaFor, toProductInput, type ProductFormValues } from '@/features/catalogue/productFormModel';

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
  const schema = useMemo(() => productSchemaFor(product?.bar_code), [product]);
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
      schema={schema}
      initialData={initial}
      onSave={save}
    >
      <ProductFields
        stored={product}
        onGenerated={(code) => {
          generatedCode.current = code;
        }}
      />
    </EntityForm>
  );
}
