// orderApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const orderApi = {
  getOrders: <T = unknown>(params: Row) => request<T>('get_orders', params),
  getMovementReport: <T = unknown>(params: Row) => request<T>('get_movement_report', params),
  getOneDispenserHistory: <T = unknown>(dispenser_id: Id, limit: number) => request<T>('get_history_orders', { dispenser_id, limit }),
  getActiveOrders: <T = unknown>() => request<T>('get_active_orders'),
  closeActiveOrder: <T = unknown>(params: Row) => request<T>('close_active_order', params),
  closeFueling: <T = unknown>(id: Id) => request<T>('close_fueling', { id }),
  addIncomeOrder: <T = unknown>(id: Id) => request<T>('add_income_order', { id }),
  addSaleOrder: <T = unknown>(id: Id | null = null) => request<T>('add_sale_order', { id }),
  addReturnOrder: <T = unknown>(id: Id | null = null) => request<T>('add_return_order', { id }),
  addOutcomeOrder: <T = unknown>(id: Id | null = null) => request<T>('add_outcome_order', { id }),
  addWriteoffOrder: <T = unknown>(id: Id | null = null) => request<T>('add_writeoff_order', { id }),
  deleteOrder: <T = unknown>(id: Id) => request<T>('delete_order', { id }),
  addOrderItem: <T = unknown>(params: Row) => request<T>('add_item_to_order', params),
  setActiveOrderClient: <T = unknown>(order_id: Id, client_id: Id) => request<T>('set_active_order_client', { order_id, client_id }),
  updateOrderComment: <T = unknown>(order_id: Id, comment: string) => request<T>('update_order_comment', { order_id, comment }),
  setOrderItemPrice: <T = unknown>(params: Row) => request<T>('set_order_item_price', params),
  setOrderReceivedDate: <T = unknown>(params: Row) => request<T>('set_order_received_date', params),
  removeOrderItem: <T = unknown>(order_id: Id, order_item_id: Id) => request<T>('remove_order_item', { order_id, order_item_id }),
  getOrderItems: <T = unknown>(order_id: Id) => request<T>('get_order_items', { order_id }),
  moveOrder: <T = unknown>(id: Id) => request<T>('move_order', { id }),
  discardOrder: <T = unknown>(id: Id, reason: Id | null = null) => request<T>('discard_order', { id, reason }),
  getTaxReport: <T = unknown>(params: Row) => request<T>('get_tax_report', params),
  getOrderItemsDetail: <T = unknown>(params: Row) => request<T>('get_order_items_detail', params),
  getOrderItemsDetailPaged: <T = unknown>(params: Row) => request<T>('get_order_items_detail_paged', params),
  getFuelingOrdersDetailPaged: <T = unknown>(params: Row) => request<T>('get_fueling_orders_detail_paged', params),

};
