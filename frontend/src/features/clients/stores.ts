// The paged client store.
import { createPagedStore } from '@/stores/pagedStore';
import type { ClientDTO, ClientEntity, ClientTableRequest } from '@/api/records';
import { clientApi } from '@/features/clients/clientApi';

export const useClientStore = createPagedStore<ClientEntity, ClientDTO, ClientTableRequest>(
  { sortField: 'Name', sortOrder: 'Asc' },
  { list: clientApi.getClients, save: clientApi.saveClient, remove: clientApi.deleteClient },
);
