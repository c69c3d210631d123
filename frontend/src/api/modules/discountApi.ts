// discountApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const discountApi = {
  getDiscounts: <T = unknown>() => request<T>('get_discounts'),
  saveDiscount: <T = unknown>(params: Row) => request<T>('save_discount', params),
  deleteDiscount: <T = unknown>(id: Id) => request<T>('delete_discount', { id }),
  previewDiscount: <T = unknown>(params: Row) => request<T>('preview_discount', params),

};
