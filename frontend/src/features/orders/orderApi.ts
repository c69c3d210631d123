// orderApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type {
  AddProductDTO, CloseOrderDTO, FuelingOrderDetailPagedFilter, FuelingOrderDetailRow, ItemTotals, MovementReport,
  OrderEntity, OrderItemDetailFilter, OrderItemDetailPagedFilter, OrderItemDetailRow, OrderItemDetailTotals,
  OrderItemEntity, OrderItemTableRequest, OrderTableRequest, PagedResponse, PrintResult, ProductEntity, SetOrderItemPriceDTO, SetOrderReceivedDateDTO,
  TaxReportFilter, TaxReportRow,
} from '@/api/records';

// The core posts an order when it is closed and deletes it with `delete_order`: there is no
// separate move, discard or client change of an order.
export const orderApi = {
  getOrders: (params: OrderTableRequest) => request<PagedResponse<OrderEntity>>('get_orders', params),
  getMovementReport: (params: OrderTableRequest) =>
    request<PagedResponse<OrderEntity, MovementReport>>('get_movement_report', params),
  getOneDispenserHistory: (dispenser_id: Id, limit: number) =>
    request<OrderEntity[]>('get_history_orders', { dispenser_id, limit }),
  getActiveOrders: () => request<OrderEntity[]>('get_active_orders'),
  closeActiveOrder: (params: CloseOrderDTO) => request<OrderEntity>('close_active_order', params),
  closeFueling: (id: Id) => request<OrderEntity>('close_fueling', { id }),
  /** Each `add…Order` answers the new order's id. */
  addIncomeOrder: (id: Id) => request<string>('add_income_order', { id }),
  addSaleOrder: (id: Id | null = null) => request<string>('add_sale_order', { id }),
  addReturnOrder: (id: Id | null = null) => request<string>('add_return_order', { id }),
  addOutcomeOrder: (id: Id | null = null) => request<string>('add_outcome_order', { id }),
  addWriteoffOrder: (id: Id | null = null) => request<string>('add_writeoff_order', { id }),
  deleteOrder: (id: Id) => request<Ignored>('delete_order', { id }),
  /** The updated order and the updated product. */
  addOrderItem: (params: AddProductDTO) => request<[OrderEntity, ProductEntity]>('add_item_to_order', params),
  updateOrderComment: (order_id: Id, comment: string | null) =>
    request<OrderEntity>('update_order_comment', { order_id, comment }),
  setOrderItemPrice: (params: SetOrderItemPriceDTO) => request<OrderEntity>('set_order_item_price', params),
  setOrderReceivedDate: (params: SetOrderReceivedDateDTO) => request<OrderEntity>('set_order_received_date', params),
  removeOrderItem: (order_id: Id, order_item_id: Id) =>
    request<OrderEntity>('remove_order_item', { order_id, order_item_id }),
  getOrderItems: (params: OrderItemTableRequest) =>
    request<PagedResponse<OrderItemEntity, ItemTotals>>('get_order_items', params),
  /** Receipt of an order on a named printer, or on the default receipt printer. */
  printToNamedPrinter: (printer_name: string, order_id: Id, printer_width: string) =>
    request<PrintResult>('print_to_named_printer', { printer_name, order_id, printer_width }),
  printReceiptByOrder: (order_id: Id, printer_width: string) =>
    request<PrintResult>('print_receipt_by_order', { order_id, printer_width }),
  getTaxReport: (params: TaxReportFilter) => request<TaxReportRow[]>('get_tax_report', params),
  getOrderItemsDetail: (params: OrderItemDetailFilter) => request<OrderItemDetailRow[]>('get_order_items_detail', params),
  getOrderItemsDetailPaged: (params: OrderItemDetailPagedFilter) =>
    request<PagedResponse<OrderItemDetailRow, OrderItemDetailTotals>>('get_order_items_detail_paged', params),
  getFuelingOrdersDetailPaged: (params: FuelingOrderDetailPagedFilter) =>
    request<PagedResponse<FuelingOrderDetailRow, ItemTotals>>('get_fueling_orders_detail_paged', params),
};
