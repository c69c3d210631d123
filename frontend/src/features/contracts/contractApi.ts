// contractApi: contracts, cars, quotas, payments, each method with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type {
  AddContractPaymentDTO, ContractCarDTO, ContractDTO, ContractEntity, ContractProductDTO, ContractTableRequest
} from '@/api/records';

/** A bare date becomes midnight UTC; empty values and date-times stay. */
export function toContractDateTime<V extends string | null | undefined>(value: V): V {
  if (!value) return value;
  if (value.includes('T')) return value;
  return (/^\d{4}-\d{2}-\d{2}$/.test(value) ? `${value}T00:00:00.000Z` : value) as V;
}

export const contractApi = {
  getContracts: (params: ContractTableRequest) => invoke('get_contracts', params),
  saveContract: (params: ContractDTO) =>
    invoke('save_contract', {
      ...params,
      d_begin: toContractDateTime(params.d_begin),
      d_end: toContractDateTime(params.d_end),
    }),
  deleteContract: (id: Id) => invoke('delete_contract', { id: String(id) }),
  getContractById: (id: Id) => invoke('get_contract_by_id', { id: String(id) }),
  /** The client's signed contracts, the first 200 by id (every client's when none is given). */
  getContractsByClientId: async (clientId: Id | null | undefined): Promise<ContractEntity[]> => {
    const page = await contractApi.getContracts({
      first: 0,
      rows: 200,
      page: 1,
      sort_field: 'Id',
      sort_order: 'Asc',
      filters: {
        client_id: clientId === '' || clientId === undefined || clientId === null ? null : String(clientId),
        id: null,
        device_id: null,
        name: null,
        contract_name: null,
        d_begin: null,
        d_end: null,
        status: 'Active',
      },
    });
    return page?.items ?? [];
  },
  getContractCars: () => invoke('get_cars'),
  saveContractCar: (params: ContractCarDTO) => invoke('save_car', params),
  deleteContractCar: (id: Id) => invoke('delete_car', { id: String(id) }),
  getContractProducts: () => invoke('get_contract_products'),
  saveContractProduct: (params: ContractProductDTO) => invoke('save_contract_product', params),
  deleteContractProduct: (id: Id) => invoke('delete_contract_product', { id: String(id) }),
  addPaymentToContract: (params: AddContractPaymentDTO) =>
    invoke('add_payment_to_contract', params),
  removePaymentFromContract: (payment_id: string) => invoke('remove_payment_from_contract', { payment_id }),
  signContract: (contract_id: string) => invoke('sign_contract', { contract_id }),
  renewContract: (contract_id: string, d_begin: string, d_end: string) =>
    invoke('renew_contract', { contract_id, d_begin, d_end }),
  /** `price` as decimal text; null goes back to the computed price. */
  setContractPrice: (contract_id: string, price: string | null) =>
    invoke('set_contract_price', { contract_id, price }),
  getContractReport: (dateFrom: string, dateTo: string) =>
    invoke('get_contract_report', { dateFrom, dateTo }),
  getContractOperations: (id: Id) => invoke('get_contract_operations', { id: String(id) }),
};
