// taxApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const taxApi = {
  getTaxes: <T = unknown>() => request<T>('get_taxes'),
  saveTax: <T = unknown>(params: Row) => request<T>('save_tax', params),
  deleteTax: <T = unknown>(id: Id) => request<T>('delete_tax', { id }),

};
