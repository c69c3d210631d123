// contractApi: contracts, cars, quotas, payments, each method with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type {
  AddContractPaymentDTO, ContractCarDTO, ContractCarEntity, ContractDTO, ContractEntity, ContractOperationRow,
  ContractPaymentEntity, ContractProductDTO, ContractProductEntity, ContractReportRow, ContractTableRequest,
  PagedResponse,
} from '@/api/records';

/** A bare date becomes midnight UTC; empty values and date-times stay. */
export function toContractDateTime<V extends string | null | undefined>(value: V): V {
  if (!value) return value;
  if (value.includes('T')) return value;
  return (/^\d{4}-\d{2}-\d{2}$/.test(value) ? `${value}T00:00:00.000Z` : value) as V;
}

export const contractApi = {
  getContracts: (params: ContractTableRequest) => request<PagedResponse<ContractEntity>>('get_contracts', params),
  saveContract: (params: ContractDTO) =>
    request<ContractEntity>('save_contract', {
      ...params,
      d_begin: toContractDateTime(params.d_begin),
      d_end: toContractDateTime(params.d_end),
    }),
  deleteContract: (id: Id) => request<Ignored>('delete_contract', { id }),
  getContractById: (id: Id) => request<ContractEntity>('get_contract_by_id', { id }),
  getContractsByClientId: async (clientId: Id | null | undefined): Promise<ContractEntity[]> => {
    const page = await request<PagedResponse<ContractEntity> | null>('get_contracts', {
      first: 0,
      rows: 200,
      page: 1,
      sort_field: 'Id',
      sort_order: 'Asc',
      filters: {
        client_id: clientId === '' || clientId === undefined ? null : clientId,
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
  getContractCars: () => request<ContractCarEntity[]>('get_cars'),
  saveContractCar: (params: ContractCarDTO) => request<ContractCarEntity>('save_car', params),
  deleteContractCar: (id: Id) => request<Ignored>('delete_car', { id }),
  getContractProducts: () => request<ContractProductEntity[]>('get_contract_products'),
  saveContractProduct: (params: ContractProductDTO) => request<ContractProductEntity>('save_contract_product', params),
  deleteContractProduct: (id: Id) => request<Ignored>('delete_contract_product', { id }),
  addPaymentToContract: (params: AddContractPaymentDTO) =>
    request<ContractPaymentEntity>('add_payment_to_contract', params),
  removePaymentFromContract: (payment_id: Id) => request<Ignored>('remove_payment_from_contract', { payment_id }),
  signContract: (contract_id: Id) => request<ContractEntity>('sign_contract', { contract_id }),
  renewContract: (contract_id: Id, d_begin: string, d_end: string) =>
    request<ContractEntity>('renew_contract', { contract_id, d_begin, d_end }),
  /** `price` as decimal text; null goes back to the computed price. */
  setContractPrice: (contract_id: Id, price: string | null) =>
    request<ContractEntity>('set_contract_price', { contract_id, price }),
  getContractReport: (dateFrom: string, dateTo: string) =>
    request<ContractReportRow[]>('get_contract_report', { dateFrom, dateTo }),
  getContractOperations: (id: Id) => request<ContractOperationRow[]>('get_contract_operations', { id }),
};
