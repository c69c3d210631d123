// groupApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const groupApi = {
  getGroups: <T = unknown>() => request<T>('get_groups'),
  saveGroup: <T = unknown>(params: Row) => request<T>('save_group', params),
  deleteGroup: <T = unknown>(id: Id) => request<T>('delete_group', { id }),
  getCategoryReport: <T = unknown>(params: Row) => request<T>('get_category_report', params),

};
