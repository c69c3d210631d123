// The paged contract list store.
import { createPagedStore } from '@/stores/pagedStore';
import type { ContractDTO, ContractEntity, ContractTableRequest } from '@/api/records';
import { contractApi } from '@/features/contracts/contractApi';

export const useContractStore = createPagedStore<ContractEntity, ContractDTO, ContractTableRequest>(
  { sortField: 'Name', sortOrder: 'Asc' },
  { list: contractApi.getContracts, save: contractApi.saveContract, remove: contractApi.deleteContract },
);
