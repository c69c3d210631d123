// productApi: products, prices and balances, each method with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type {
  PriceDTO, PriceEntity, ProductHistoryFilter, ProductInputDTO, ProductMovementFilter, ProductTableRequest
} from '@/api/records';

export const productApi = {
  getProducts: () => invoke('get_products'),
  getProductsPaginated: (params: ProductTableRequest) =>
    invoke('get_products_paginated', params),
  getAllProducts: () => invoke('get_all_products'),
  /** Every value turned into a number. */
  getLastIncomePrices: async (): Promise<Record<string, number>> => {
    const raw = (await invoke('get_last_income_prices')) ?? {};
    return Object.fromEntries(Object.entries(raw).map(([k, v]) => [k, Number(v)]));
  },
  saveProduct: (params: ProductInputDTO) => invoke('save_product', params),
  deleteProduct: (id: Id) => invoke('delete_product', { id: String(id) }),
  restoreProduct: (id: Id) => invoke('restore_product', { id: String(id) }),
  /** The core's command is the whole-catalogue recount. */
  calculateBalance: () => invoke('calc_all_product_balance'),
  calculateAllBalances: () => invoke('calc_all_product_balance'),
  savePrice: (params: PriceDTO) => invoke('save_price', params),
  getPrices: (id: Id) => invoke('get_prices', { id: String(id) }),
  deletePrice: (params: PriceEntity) => invoke('delete_price', params),
  getProductMovementReport: (params: ProductMovementFilter) =>
    invoke('get_product_movement_report', params),
  getProductHistory: (params: ProductHistoryFilter) => invoke('get_product_history', params),
};
