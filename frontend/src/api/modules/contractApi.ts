// contractApi: contracts, cars, quotas, payments.
import { request } from '@/api/request';
import type { Id, Paged, Row } from '@/api/types';

/** A bare date becomes midnight UTC; empty values and date-times stay. */
export function toContractDateTime(value: string | null | undefined): string | null | undefined {
  if (!value) return value;
  if (value.includes('T')) return value;
  return /^\d{4}-\d{2}-\d{2}$/.test(value) ? `${value}T00:00:00.000Z` : value;
}

export const contractApi = {
  getContracts: <T = unknown>(params: Row) => request<T>('get_contracts', params),
  saveContract: <T = unknown>(params: Row & { d_begin?: string | null; d_end?: string | null }) =>
    request<T>('save_contract', {
      ...params,
      d_begin: toContractDateTime(params.d_begin),
      d_end: toContractDateTime(params.d_end),
    }),
  deleteContract: <T = unknown>(id: Id) => request<T>('delete_contract', { id }),
  getContractById: <T = unknown>(id: Id) => request<T>('get_contract_by_id', { id }),
  getContractsByClientId: async <T = unknown>(clientId: Id | null | undefined): Promise<T[]> => {
    const page = await request<Paged<T>>('get_contracts', {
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
  getContractCars: <T = unknown>() => request<T>('get_cars'),
  saveContractCar: <T = unknown>(params: Row) => request<T>('save_car', params),
  deleteContractCar: <T = unknown>(id: Id) => request<T>('delete_car', { id }),
  getContractProducts: <T = unknown>() => request<T>('get_contract_products'),
  saveContractProduct: <T = unknown>(params: Row) => request<T>('save_contract_product', params),
  deleteContractProduct: <T = unknown>(id: Id) => request<T>('delete_contract_product', { id }),
  addPaymentToContract: <T = unknown>(params: Row) => request<T>('add_payment_to_contract', params),
  removePaymentFromContract: <T = unknown>(payment_id: Id) => request<T>('remove_payment_from_contract', { payment_id }),
  signContract: <T = unknown>(contract_id: Id) => request<T>('sign_contract', { contract_id }),
  renewContract: <T = unknown>(contract_id: Id, d_begin: string, d_end: string) =>
    request<T>('renew_contract', { contract_id, d_begin, d_end }),
  setContractPrice: <T = unknown>(contract_id: Id, price: number) => request<T>('set_contract_price', { contract_id, price }),
  getContractReport: <T = unknown>(dateFrom: string, dateTo: string) => request<T>('get_contract_report', { dateFrom, dateTo }),
  getContractOperations: <T = unknown>(id: Id) => request<T>('get_contract_operations', { id }),
};
