// The product form's record: its schema, the working copy of a stored product, and the record
// a save sends. Both the form and its fields read it.
import { z } from 'zod';
import type { ProductEntity, ProductInputDTO } from '@/api/records';
import { idsOf, imageList } from '@/features/catalogue/productModel';

export const productSchema = z.object({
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
