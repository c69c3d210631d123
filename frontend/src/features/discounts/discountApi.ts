// discountApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { DiscountDTO, DiscountPreviewDTO } from '@/api/records';

export const discountApi = {
  getDiscounts: () => invoke('get_discounts'),
  saveDiscount: (params: DiscountDTO) => invoke('save_discount', params),
  deleteDiscount: (id: Id) => invoke('delete_discount', { id: String(id) }),
  previewDiscount: (params: DiscountPreviewDTO) => invoke('preview_discount', params),
};
