// discountApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { DiscountDTO, DiscountEntity, DiscountPreviewDTO, PriceBreakdown } from '@/api/records';

export const discountApi = {
  getDiscounts: () => request<DiscountEntity[]>('get_discounts'),
  saveDiscount: (params: DiscountDTO) => request<DiscountEntity>('save_discount', params),
  deleteDiscount: (id: Id) => request<Ignored>('delete_discount', { id }),
  previewDiscount: (params: DiscountPreviewDTO) => request<PriceBreakdown>('preview_discount', params),
};
