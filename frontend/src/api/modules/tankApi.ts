// tankApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const tankApi = {
  getTanks: <T = unknown>() => request<T>('get_tanks'),
  saveTank: <T = unknown>(params: Row) => request<T>('save_tank', params),
  deleteTank: <T = unknown>(id: Id) => request<T>('delete_tank', { id }),

};
