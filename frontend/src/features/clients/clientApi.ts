// clientApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type {
  ClientDTO, ClientEntity, ClientReportFilter, ClientReportRow, ClientTableRequest, PagedResponse,
} from '@/api/records';

export const clientApi = {
  getClients: (params: ClientTableRequest) => request<PagedResponse<ClientEntity>>('get_clients', params),
  saveClient: (params: ClientDTO) => request<ClientEntity>('save_client', params),
  getClientById: (id: Id, include_nested = false) => request<ClientEntity>('get_client_by_id', { id, include_nested }),
  deleteClient: (id: Id) => request<Ignored>('delete_client', { id }),
  restoreClient: (id: Id) => request<ClientEntity>('restore_client', { id }),
  getClientReport: (params: ClientReportFilter) => request<ClientReportRow[]>('get_client_report', params),
};
