// The documents report's filters without the screen: the order types it names, the filter set
// with its count of active filters, and the orders of a page that the product and group filters keep.
import type { OrderEntity, OrderType, ProductEntity } from '@/api/records';
import { EMPTY_DATE_FILTER, dateFilterRange, type DateFilterValue } from '@/features/reports/ui/ShiftOrRange';

const DOC_TYPES = ['Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Income', 'Outcome', 'Returns'];
export const docTypeLabel = (t: (k: string) => string, type: string) => (DOC_TYPES.includes(type) ? t(`movements.doc_type.${type}`) : type);

export interface Filters {
  search: string;
  date: DateFilterValue;
  orderType: OrderType | '';
  productId: string;
  groupId: string;
  clientId: string;
  company: string;
  id: string;
}
export const EMPTY_FILTERS: Filters = { search: '', date: EMPTY_DATE_FILTER, orderType: '', productId: '', groupId: '', clientId: '', company: '', id: '' };

export function activeCount(f: Filters): number {
  return [f.search, dateFilterRange(f.date), f.orderType, f.productId, f.groupId, f.clientId, f.company, f.id].filter(Boolean).length;
}

/** The orders of the page that the product and group filters keep. */
export function byProduct(orders: readonly OrderEntity[], f: Filters, products: readonly ProductEntity[]): OrderEntity[] {
  if (!f.productId && !f.groupId) return [...orders];
  const inGroup = new Set(products.filter((p) => p.group?.id === f.groupId).map((p) => p.id));
  return orders.filter((o) =>
    o.items.some((i) => {
      const id = i.product?.id;
      if (f.productId && id !== f.productId) return false;
      if (f.groupId && !(i.product?.group?.id === f.groupId || inGroup.has(id))) return false;
      return true;
    }),
  );
}
