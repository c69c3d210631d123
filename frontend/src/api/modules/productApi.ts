// productApi: products, prices and balances.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const productApi = {
  getProducts: <T = unknown>() => request<T>('get_products'),
  getProductsPaginated: <T = unknown>(params: Row) => request<T>('get_products_paginated', params),
  getAllProducts: <T = unknown>() => request<T>('get_all_products'),
  /** Every value turned into a number. */
  getLastIncomePrices: async (): Promise<Record<string, number>> => {
    const raw = (await request<Record<string, unknown> | null>('get_last_income_prices')) ?? {};
    return Object.fromEntries(Object.entries(raw).map(([k, v]) => [k, Number(v)]));
  },
  saveProduct: <T = unknown>(params: Row) => request<T>('save_product', params),
  deleteProduct: <T = unknown>(id: Id) => request<T>('delete_product', { id }),
  restoreProduct: <T = unknown>(id: Id) => request<T>('restore_product', { id }),
  /** The core's command is the whole-catalogue recount. */
  calculateBalance: <T = unknown>() => request<T>('calc_all_product_balance'),
  calculateAllBalances: <T = unknown>() => request<T>('calc_all_product_balance'),
  savePrice: <T = unknown>(params: Row) => request<T>('save_price', params),
  getPrices: <T = unknown>(id: Id) => request<T>('get_prices', { id }),
  deletePrice: <T = unknown>(params: Row) => request<T>('delete_price', params),
  getProductMovementReport: <T = unknown>(params: Row) => request<T>('get_product_movement_report', params),
  getProductHistory: <T = unknown>(params: Row) => request<T>('get_product_history', params),
};
