// productApi: products, prices and balances, each method with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type {
  PagedResponse, PriceDTO, PriceEntity, ProductEntity, ProductHistoryFilter, ProductHistoryRow, ProductInputDTO,
  ProductMovementFilter, ProductMovementReport, ProductTableRequest,
} from '@/api/records';

export const productApi = {
  getProducts: () => request<ProductEntity[]>('get_products'),
  getProductsPaginated: (params: ProductTableRequest) =>
    request<PagedResponse<ProductEntity>>('get_products_paginated', params),
  getAllProducts: () => request<ProductEntity[]>('get_all_products'),
  /** Every value turned into a number. */
  getLastIncomePrices: async (): Promise<Record<string, number>> => {
    const raw = (await request<Record<string, unknown> | null>('get_last_income_prices')) ?? {};
    return Object.fromEntries(Object.entries(raw).map(([k, v]) => [k, Number(v)]));
  },
  saveProduct: (params: ProductInputDTO) => request<ProductEntity>('save_product', params),
  deleteProduct: (id: Id) => request<Ignored>('delete_product', { id }),
  restoreProduct: (id: Id) => request<ProductEntity>('restore_product', { id }),
  /** The core's command is the whole-catalogue recount. */
  calculateBalance: () => request<Ignored>('calc_all_product_balance'),
  calculateAllBalances: () => request<Ignored>('calc_all_product_balance'),
  savePrice: (params: PriceDTO) => request<PriceEntity>('save_price', params),
  getPrices: (id: Id) => request<PriceEntity[]>('get_prices', { id }),
  deletePrice: (params: PriceEntity) => request<Ignored>('delete_price', params),
  getProductMovementReport: (params: ProductMovementFilter) =>
    request<ProductMovementReport>('get_product_movement_report', params),
  getProductHistory: (params: ProductHistoryFilter) => request<ProductHistoryRow[]>('get_product_history', params),
};
