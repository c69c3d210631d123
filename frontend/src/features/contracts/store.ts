// The paged contract list store, and the commands of a contract's details and forms whose answers
// the dialogs keep themselves.
import { createCommandStore } from '@/stores/commandStore';
import { createPagedStore } from '@/stores/pagedStore';
import type { ContractDTO, ContractEntity, ContractTableRequest } from '@/api/records';
import { productApi } from '@/features/catalogue/productApi';
import { clientApi } from '@/features/clients/clientApi';
import { contractApi } from '@/features/contracts/contractApi';

export const useContractStore = createPagedStore<ContractEntity, ContractDTO, ContractTableRequest>(
  { sortField: 'Name', sortOrder: 'Asc' },
  { list: contractApi.getContracts, save: contractApi.saveContract, remove: contractApi.deleteContract },
);

const FUEL_TYPES = ['FuelLiquid', 'FuelGaseous', 'Electricity'];

export const useContractCommands = createCommandStore({
  setContractPrice: contractApi.setContractPrice,
  addPaymentToContract: contractApi.addPaymentToContract,
  removePaymentFromContract: contractApi.removePaymentFromContract,
  signContract: contractApi.signContract,
  renewContract: contractApi.renewContract,
  saveContractCar: contractApi.saveContractCar,
  deleteContractCar: contractApi.deleteContractCar,
  saveContractProduct: contractApi.saveContractProduct,
  deleteContractProduct: contractApi.deleteContractProduct,
  /** The products a quota may be of: fuels and electricity. */
  quotaProducts: async () => ((await productApi.getProducts()) ?? []).filter((p) => FUEL_TYPES.includes(p.product_type)),
  /** The first 200 clients by name. */
  clientChoices: async () =>
    (
      await clientApi.getClients({
        first: 0, rows: 200, page: 1, sort_field: 'Name', sort_order: 'Asc',
        filters: { id: null, device_id: null, name: null, name_short: null, client_type: null, document_code: null,
          address: null, tax_code: null },
      })
    )?.items ?? [],
});
