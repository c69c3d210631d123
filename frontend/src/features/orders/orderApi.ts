// orderApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type {
  AddProductDTO, CloseOrderDTO, FuelingOrderDetailPagedFilter, OrderItemDetailFilter, OrderItemDetailPagedFilter, OrderTableRequest, SetOrderItemPriceDTO, SetOrderReceivedDateDTO, TaxReportFilter
} from '@/api/records';

type MovementPage = Awaited<ReturnType<typeof invoke<'get_movement_report'>>>;

/** A movement report page whose lines name their products by id, with each line's product
 *  record put back from the page's `products` (the same record for every line of a product);
 *  a page without them is the full form already. */
export function withLineProducts(reply: MovementPage): Omit<MovementPage, 'products'> {
  if (!reply?.products) return reply;
  const { products, ...page } = reply;
  const byId = new Map(products.map((p) => [p.id, p] as const));
  for (const order of page.items ?? [])
    for (const line of order.items ?? []) {
      const id = line.product?.id;
      const record = typeof id === 'string' ? byId.get(id) : undefined;
      if (record) line.product = record;
    }
  return page;
}

// The core posts an order when it is closed and deletes it with `delete_order`: there is no
// separate move, discard or client change of an order.
export const orderApi = {
  getOrders: (params: OrderTableRequest) => invoke('get_orders', params),
  /** The page's lines come naming their products by id, each product once beside the page (a
   *  fifth of the text of a long export); the records are put back under the lines, so the
   *  orders are those of the full form. */
  getMovementReport: (params: OrderTableRequest) =>
    invoke('get_movement_report', { params, products_by_page: true }).then(withLineProducts),
  getOneDispenserHistory: (dispenser_id: string, limit: number) =>
    invoke('get_history_orders', { dispenser_id, limit }),
  getActiveOrders: () => invoke('get_active_orders'),
  closeActiveOrder: (params: CloseOrderDTO) => invoke('close_active_order', params),
  closeFueling: (id: Id) => invoke('close_fueling', { id: String(id) }),
  /** Each `add…Order` answers the new order's id. */
  addIncomeOrder: (id: Id) => invoke('add_income_order', { id: String(id) }),
  addSaleOrder: (id: Id | null = null) => invoke('add_sale_order', { id: id === null ? null : String(id) }),
  addReturnOrder: (id: Id | null = null) => invoke('add_return_order', { id: id === null ? null : String(id) }),
  addOutcomeOrder: (id: Id | null = null) => invoke('add_outcome_order', { id: id === null ? null : String(id) }),
  addWriteoffOrder: (id: Id | null = null) => invoke('add_writeoff_order', { id: id === null ? null : String(id) }),
  deleteOrder: (id: Id) => invoke('delete_order', { id: String(id) }),
  /** The updated order and the updated product. */
  addOrderItem: (params: AddProductDTO) => invoke('add_item_to_order', params),
  updateOrderComment: (order_id: Id, comment: string | null) =>
    invoke('update_order_comment', { order_id: String(order_id), comment }),
  setOrderItemPrice: (params: SetOrderItemPriceDTO) => invoke('set_order_item_price', params),
  setOrderReceivedDate: (params: SetOrderReceivedDateDTO) => invoke('set_order_received_date', params),
  removeOrderItem: (order_id: string, order_item_id: Id) =>
    invoke('remove_order_item', { order_id, order_item_id: String(order_item_id) }),
  /** Receipt of an order on a named printer, or on the default receipt printer. */
  printToNamedPrinter: (printer_name: string, order_id: string, printer_width: string) =>
    invoke('print_to_named_printer', { printer_name, order_id, printer_width }),
  printReceiptByOrder: (order_id: string, printer_width: string) =>
    invoke('print_receipt_by_order', { order_id, printer_width }),
  getTaxReport: (params: TaxReportFilter) => invoke('get_tax_report', params),
  getOrderItemsDetail: (params: OrderItemDetailFilter) => invoke('get_order_items_detail', params),
  getOrderItemsDetailPaged: (params: OrderItemDetailPagedFilter) =>
    invoke('get_order_items_detail_paged', params),
  getFuelingOrdersDetailPaged: (params: FuelingOrderDetailPagedFilter) =>
    invoke('get_fueling_orders_detail_paged', params),
};
