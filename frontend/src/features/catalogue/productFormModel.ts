// The product form's record: its schema, the working copy of a stored product, and the record
// a save sends. Both the form and its fields read it.
import { z } from 'zod';
import type { ProductEntity, ProductInputDTO } from '@/api/records';
import { idsOf, imageList } from '@/features/catalogue/productModel';

/** True unless `code` is 13 digits whose last is not the EAN-13 check digit of the first 12 (codes
 *  of other lengths and forms are taken as they are). */
export function ean13CheckDigitHolds(code: string): boolean {
  const text = code.trim();
  if (!/^\d{13}$/.test(text)) return true;
  let sum = 0;
  for (let i = 0; i < 12; i += 1) sum += Number(text[i]) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10 === Number(text[12]);
}

/** The form's rules. A bar code typed or changed must carry its right EAN-13 check digit; the code
 *  a stored product already holds (`storedBarCode`, kept from an earlier version or the central
 *  server) is left as it is, so that the product's other fields can still be edited. */
export function productSchemaFor(storedBarCode: string | null | undefined) {
  const kept = (storedBarCode ?? '').trim();
  return z.object({
    id: z.string().nullable(),
    name: z.string().trim().min(1, 'product.rule.name'),
    short_name: z.string().trim().min(1, 'product.rule.short_name'),
    product_type: z.enum(['FuelLiquid', 'FuelGaseous', 'Service', 'Product', 'Electricity']),
    unit_id: z.string({ invalid_type_error: 'product.rule.unit' }).min(1, 'product.rule.unit'),
    bar_code: z
      .string()
      .trim()
      .min(1, 'product.rule.bar_code')
      .refine((code) => (kept !== '' && code === kept) || ean13CheckDigitHolds(code), 'product.rule.bar_code_check_digit'),
    article: z.string().trim().min(1, 'product.rule.article'),
    group_id: z.string().nullable(),
    discount_ids: z.array(z.string()),
    tax_ids: z.array(z.string()),
    image_paths: z.array(z.string()).max(10),
  });
}

/** The rules of a new product's form. */
export const productSchema = productSchemaFor(null);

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
