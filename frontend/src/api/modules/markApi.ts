// markApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const markApi = {
  getMarks: <T = unknown>() => request<T>('get_marks'),
  saveMark: <T = unknown>(params: Row) => request<T>('save_mark', params),
  deleteMark: <T = unknown>(id: Id) => request<T>('delete_mark', { id }),

};
