// The paged client and contract stores.
import { createPagedStore } from '@/stores/pagedStore';
import type {
  ClientDTO, ClientEntity, ClientTableRequest, ContractDTO, ContractEntity, ContractTableRequest,
} from '@/api/records';
import { clientApi } from '@/features/clients/clientApi';
import { contractApi } from '@/features/clients/contractApi';

export const useClientStore = createPagedStore<ClientEntity, ClientDTO, ClientTableRequest>(
  { sortField: 'Name', sortOrder: 'Asc' },
  { list: clientApi.getClients, save: clientApi.saveClient, remove: clientApi.deleteClient },
);
export const useContractStore = createPagedStore<ContractEntity, ContractDTO, ContractTableRequest>(
  { sortField: 'Name', sortOrder: 'Asc' },
  { list: contractApi.getContracts, save: contractApi.saveContract, remove: contractApi.deleteContract },
);
