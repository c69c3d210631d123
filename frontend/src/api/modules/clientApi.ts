// clientApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const clientApi = {
  getClients: <T = unknown>(params: Row) => request<T>('get_clients', params),
  saveClient: <T = unknown>(params: Row) => request<T>('save_client', params),
  getClientById: <T = unknown>(id: Id) => request<T>('get_client_by_id', { id }),
  deleteClient: <T = unknown>(id: Id) => request<T>('delete_client', { id }),
  getClientReport: <T = unknown>(params: Row) => request<T>('get_client_report', params),

};
