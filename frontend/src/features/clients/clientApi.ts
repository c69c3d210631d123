// clientApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type {
  ClientDTO, ClientReportFilter, ClientTableRequest
} from '@/api/records';

export const clientApi = {
  getClients: (params: ClientTableRequest) => invoke('get_clients', params),
  saveClient: (params: ClientDTO) => invoke('save_client', params),
  deleteClient: (id: Id) => invoke('delete_client', { id: String(id) }),
  getClientReport: (params: ClientReportFilter) => invoke('get_client_report', params),
};
