// The worked example of a discount rule the form shows: the first chosen product (or a product of
// a chosen group) priced by the core 300 ms after the last change; a newer change wins, and a
// rule the core cannot price shows no example.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { PriceBreakdown, ProductEntity } from '@/api/records';
import { discountApi } from '@/features/discounts/discountApi';
import { exampleQuantity, toDiscountDTO, type DiscountForm } from '@/features/discounts/discountModel';

export interface DiscountExample {
  product: ProductEntity;
  count: number;
  result: PriceBreakdown;
}

export function useDiscountExample(form: DiscountForm, products: ProductEntity[]): DiscountExample | null {
  const [example, setExample] = useState<DiscountExample | null>(null);
  const sequence = useRef(0);
  const sample = useMemo(
    () =>
      products.find((p) => p.id && form.productIds.includes(p.id)) ??
      products.find((p) => p.group?.id && form.groupIds.includes(p.group.id)),
    [products, form.productIds, form.groupIds],
  );
  useEffect(() => {
    const mine = ++sequence.current;
    const price = sample ? Number(sample.sale_price) : 0;
    if (!sample?.id || price <= 0 || form.value <= 0 || form.channels.length === 0) {
      setExample(null);
      return;
    }
    const count = exampleQuantity(form, price);
    const timer = setTimeout(() => {
      discountApi
        .previewDiscount({ discount: toDiscountDTO(form), product_id: sample.id as string, count })
        .then((result) => {
          if (mine === sequence.current) setExample({ product: sample, count, result });
        })
        .catch(() => {
          if (mine === sequence.current) setExample(null);
        });
    }, 300);
    return () => clearTimeout(timer);
  }, [form, sample]);

  return example;
}
