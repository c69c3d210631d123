// The rules of the order panel that need no screen: order sorting, which lines may be edited,
// the receipt rights, the quantity edit, the received-date check, the payments and their sum.
import type { OrderEntity, OrderItemEntity, OrderType, PaymentDTO, PaymentType, ProductEntity, RoleType } from '@/api/records';

/** Payment types in the order they are offered. */
export const PAYMENT_TYPES: readonly PaymentType[] = [
  'Unknown', 'Cash', 'CashlessCard', 'CashlessContract', 'CashlessTicket', 'CashlessIdCard', 'CashlessBonus', 'CashlessFuel',
  'CashlessYandex',
];

/** The order types each frame works with. */
export const SHEET_ORDER_TYPES: readonly OrderType[] = ['Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Returns'];
export const WAREHOUSE_DIALOG_TYPES: readonly OrderType[] = ['Sale', 'SaleDispenser', 'Returns'];
export const WAREHOUSE_SHEET_TYPES: readonly OrderType[] = ['Income', 'Outcome', 'WriteOff'];

/** A time in milliseconds; more than three decimals of a second are cut; unreadable → 0. */
export function timeOf(text: string | null | undefined): number {
  if (!text) return 0;
  const cut = text.replace(/(\.\d{3})\d+/, '$1');
  const ms = Date.parse(cut);
  return Number.isNaN(ms) ? 0 : ms;
}

/** Newest first: creation time, then its text, then the id, all descending. */
export function newestFirst(a: OrderEntity, b: OrderEntity): number {
  const byTime = timeOf(b.d_created) - timeOf(a.d_created);
  if (byTime !== 0) return byTime;
  const byText = (b.d_created ?? '').localeCompare(a.d_created ?? '');
  if (byText !== 0) return byText;
  return (b.id ?? '').localeCompare(a.id ?? '');
}

const FUEL_PRODUCTS = new Set(['FuelLiquid', 'FuelGaseous']);
const POUR_ORDERS = new Set<OrderType>(['SaleDispenser', 'ContractSaleDispenser']);

/** The fuel line of a pour keeps what the pump measured; every other line may be edited. */
export function isEditableLine(order: Pick<OrderEntity, 'order_type'>, line: Pick<OrderItemEntity, 'product'>): boolean {
  const fuel = FUEL_PRODUCTS.has(line.product?.product_type ?? '');
  return !(fuel && POUR_ORDERS.has(order.order_type));
}

function isAdminOrManager(roles: readonly RoleType[] | null | undefined): boolean {
  return (roles ?? []).some((r) => r === 'Administrator' || r === 'Manager');
}

export interface IncomeSettings {
  income_price_edit_allowed?: boolean | null;
  income_backdate_allowed?: boolean | null;
  income_backdate_max_days?: number | null;
}

export interface IncomeRights {
  editPrice: boolean;
  backdate: boolean;
  /** Days before the order's creation a receipt may be dated; null: no limit. */
  maxDays: number | null;
}

/** What the user may do with a goods receipt. */
export function incomeRights(roles: readonly RoleType[] | null | undefined, deviceConfig: object | null | undefined): IncomeRights {
  if (isAdminOrManager(roles)) return { editPrice: true, backdate: true, maxDays: null };
  const config = deviceConfig as IncomeSettings | null | undefined;
  const raw = Number(config?.income_backdate_max_days);
  const given = config?.income_backdate_max_days !== null && config?.income_backdate_max_days !== undefined;
  const days = Number.isFinite(raw) && given ? Math.min(365, Math.max(1, Math.trunc(raw))) : 1;
  return { editPrice: config?.income_price_edit_allowed === true, backdate: config?.income_backdate_allowed === true, maxDays: days };
}

/** Products the picker offers for an order type. */
export function productsForOrder(products: readonly ProductEntity[], orderType: OrderType, roles: readonly RoleType[] | null | undefined): ProductEntity[] {
  switch (orderType) {
    case 'Sale':
    case 'SaleDispenser':
    case 'ContractSaleDispenser':
      return products.filter((p) => p.product_type === 'Service' || p.product_type === 'Product');
    case 'Outcome':
      return isAdminOrManager(roles) ? [...products] : products.filter((p) => !FUEL_PRODUCTS.has(p.product_type));
    default:
      return [...products];
  }
}

/** Products whose name, short name, article or bar code holds the text (case ignored, trimmed). */
export function searchProducts(products: readonly ProductEntity[], text: string): ProductEntity[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...products];
  return products.filter((p) =>
    [p.name, p.short_name, p.article, p.bar_code].some((v) => (v ?? '').toLowerCase().includes(needle)),
  );
}

/** The product whose trimmed bar code is the scanned code. */
export function productByBarcode(products: readonly ProductEntity[], code: string): ProductEntity | undefined {
  return products.find((p) => (p.bar_code ?? '').trim() === code);
}

/** Rounds to six decimals (a quantity difference). */
export function round6(n: number): number {
  return Math.round(n * 1e6) / 1e6;
}

export type QuantityEdit =
  | { kind: 'remove' }
  | { kind: 'add'; count: number; price: number | null }
  | { kind: 'price'; price: number }
  | { kind: 'none' };

/** What saving the quantity dialog sends: old count and price, new count and price. */
export function quantityEdit(
  c0: number, p0: number, c1: number, p1: number, opts: { income: boolean; editPrice: boolean },
): QuantityEdit {
  if (c1 <= 0) return { kind: 'remove' };
  const delta = round6(c1 - c0);
  const priceChanged = opts.income && opts.editPrice && p1 !== p0;
  if (delta !== 0) return { kind: 'add', count: delta, price: priceChanged ? p1 : null };
  if (priceChanged) return { kind: 'price', price: p1 };
  return { kind: 'none' };
}

/** How far ahead of now a received date may lie. */
export const RECEIVED_AHEAD_MS = 300_000;

/** The earliest allowed received date: creation minus the allowed days; null without a limit. */
export function earliestReceived(dCreated: string | null | undefined, maxDays: number | null): Date | null {
  if (maxDays === null) return null;
  const created = timeOf(dCreated);
  return new Date((created || Date.now()) - maxDays * 86_400_000);
}

/** The refusal of a received date, or null when it may be sent. */
export function receivedDateRefusal(value: Date, now: Date, earliest: Date | null): string | null {
  if (value.getTime() - now.getTime() > RECEIVED_AHEAD_MS) return 'validation_error.income_date_in_future';
  if (earliest && value.getTime() < earliest.getTime()) return 'validation_error.income_backdate_too_old';
  return null;
}

/** A contract pour is paid only by fuel card; everything else defaults to cash. */
export function defaultPaymentType(orderType: OrderType): PaymentType {
  return orderType === 'ContractSaleDispenser' ? 'CashlessFuel' : 'Cash';
}

export function offeredPaymentTypes(orderType: OrderType): readonly PaymentType[] {
  return orderType === 'ContractSaleDispenser' ? ['CashlessFuel'] : PAYMENT_TYPES;
}

export function newPayment(payment_type: PaymentType, summ: number): PaymentDTO {
  return { payment_type, summ, delivery: 0, transaction: '', ticket: '', data: '', card_id: null };
}

/** The sum of payments, kept in hundredths of a tiyin so that decimal fractions add exactly. */
export function paidSum(payments: readonly { summ: number | string }[]): number {
  const units = payments.reduce((s, p) => s + Math.round(Number(p.summ) * 10_000), 0);
  return units / 10_000;
}

/** The payments cover the order when they are entered and differ from its sum by under 0.01. */
export function paymentsComplete(summ: number, payments: readonly { summ: number | string }[]): boolean {
  return payments.length > 0 && Math.abs(summ - paidSum(payments)) < 0.01;
}

/** The close sends the list, plus the typed amount as one more payment when it is above 0
 *  (not for an order of 0 or a write-off, whose close sends the list alone). */
export function closingPayments(
  order: Pick<OrderEntity, 'summ' | 'order_type'>, list: readonly PaymentDTO[], type: PaymentType, amount: number,
): PaymentDTO[] {
  const plainClose = Number(order.summ) === 0 || order.order_type === 'WriteOff';
  if (plainClose || !(amount > 0)) return [...list];
  return [...list, newPayment(type, amount)];
}

/** Fields of an active order whose change is worth a new copy in the store. */
function changeSignature(o: OrderEntity): string {
  const fuel = o.items.find((i) => i.id === o.fueling_order_item_id)?.fueling_order ?? o.items.find((i) => i.fueling_order)?.fueling_order;
  return JSON.stringify([
    o.summ, o.tax, o.d_move ?? null, o.discard ?? null, o.d_received ?? null, o.client?.id ?? null, o.items.length,
    fuel?.volume ?? null, fuel?.amount ?? null, fuel?.d_move ?? null,
  ]);
}

/** The active list after an order event: unchanged copies are kept, changed ones replaced in place,
 *  unknown ones appended. Answers the same array when nothing changed. */
export function mergeActiveOrder(list: OrderEntity[], order: OrderEntity): OrderEntity[] {
  if (!order.id) return list;
  const at = list.findIndex((o) => o.id === order.id);
  if (at < 0) return [...list, order];
  const known = list[at];
  if (known && changeSignature(known) === changeSignature(order)) return list;
  const copy = list.slice();
  copy[at] = order;
  return copy;
}

/** Order and shift numbers: "#" and the last 8 characters of the id, in capitals for receipts. */
export function chequeNumber(id: string | null | undefined): string {
  return `#${(id ?? '').slice(-8).toUpperCase()}`;
}

/** Σ count × price of the lines. */
export function subtotal(items: readonly OrderItemEntity[]): number {
  return items.reduce((s, i) => s + Number(i.count) * Number(i.price), 0);
}

/** Goods receipts, returns and write-offs take goods in or money out: they show as outgoing. */
export function isOutgoing(orderType: OrderType): boolean {
  return orderType === 'Income' || orderType === 'Returns' || orderType === 'WriteOff';
}

/** "To pay" while the payments fall short, else the change. */
export function settlement(total: number, paid: number): { kind: 'to_pay' | 'change'; amount: number } {
  const rest = total - paid;
  return rest > 0 ? { kind: 'to_pay', amount: rest } : { kind: 'change', amount: Math.max(0, paid - total) };
}

/** The note the core gives an order it made for a pour it never heard, found by the pump's
 *  totaliser (usecases::kRecoveredPourNote). */
export const RECOVERED_POUR_NOTE = 'Налив восстановлен по счётчику колонки';
export const isRecoveredPour = (o: { comment?: string | null }): boolean => o.comment === RECOVERED_POUR_NOTE;
