// unitApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const unitApi = {
  getUnits: <T = unknown>() => request<T>('get_units'),
  saveUnit: <T = unknown>(params: Row) => request<T>('save_unit', params),
  deleteUnit: <T = unknown>(id: Id) => request<T>('delete_unit', { id }),

};
