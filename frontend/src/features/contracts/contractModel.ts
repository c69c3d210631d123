// What the contract screens work out on their own: the date status of a contract, its budget
// left, the price in force, the amounts a renewal carries over, the payment types a contract
// takes, the contract form's checks and the sums of the operations list.
import type {
  ContractEntity, ContractOperationRow, ContractStatus, PaymentType,
} from '@/api/records';

export type DateStatus = 'pending' | 'expired' | 'active' | 'unknown';

/** The payment types offered for a contract: only variants the core's `PaymentType` takes. */
export const CONTRACT_PAYMENT_TYPES: readonly PaymentType[] = ['Cash', 'CashlessCard'];

/** A decimal the core sends (text or number) as a number; 0 when missing or unreadable. */
export function amount(value: string | number | null | undefined): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** The calendar day of a date-time text ("2026-03-01T00:00:00Z" → "2026-03-01"); "" for none. */
export function dayOf(value: string | null | undefined): string {
  return value ? value.slice(0, 10) : '';
}

/** A day as the lists show dates ("dd.MM.yyyy"); "" when none. */
export function shownDay(value: string | null | undefined): string {
  const d = dayOf(value);
  return /^\d{4}-\d{2}-\d{2}$/.test(d) ? `${d.slice(8, 10)}.${d.slice(5, 7)}.${d.slice(0, 4)}` : d;
}

/** Today as a "yyyy-MM-dd" day in the local calendar. */
export function today(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The same day one year later ("2026-02-28" → "2027-02-28"; 29 February → 28 February). */
export function dayPlusYear(day: string): string {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return '';
  const year = Number(day.slice(0, 4)) + 1;
  const rest = day.slice(5) === '02-29' ? '02-28' : day.slice(5);
  return `${year}-${rest}`;
}

/** A "yyyy-MM-dd" day as midnight UTC in RFC 3339 form, as the core reads contract days. */
export function dayAsUtcMidnight(day: string): string {
  return `${day}T00:00:00.000Z`;
}

export function dateStatus(contract: Pick<ContractEntity, 'd_begin' | 'd_end'>, day: string): DateStatus {
  const begin = dayOf(contract.d_begin);
  const end = dayOf(contract.d_end);
  if (!begin || !end) return 'unknown';
  if (day < begin) return 'pending';
  if (day > end) return 'expired';
  return 'active';
}

export function lifecycleKey(status: ContractStatus): string {
  return status === 'Active' ? 'contract.lifecycle_active' : 'contract.lifecycle_draft';
}

/** The budget still free: max(0, limit − spent − reserved); null without a budget. */
export function remainingBudget(c: Pick<ContractEntity, 'limit_amount' | 'limit_spent' | 'limit_reserved'>): number | null {
  if (c.limit_amount === null || c.limit_amount === undefined || c.limit_amount === '') return null;
  return Math.max(0, amount(c.limit_amount) - amount(c.limit_spent) - amount(c.limit_reserved));
}

export interface ContractPrice {
  products: number;
  budget: number;
  computed: number;
  inForce: number;
  manual: boolean;
}

/** Products total + budget, unless a price was set by hand; a signed contract carries the price it
 *  was signed at (the quotas left shrink as they are poured, what was bought does not). */
export function contractPrice(c: Pick<ContractEntity, 'products_total' | 'limit_amount' | 'contract_price'>): ContractPrice {
  const products = amount(c.products_total);
  const budget = amount(c.limit_amount);
  const computed = products + budget;
  const manual = c.contract_price !== null && c.contract_price !== undefined && c.contract_price !== '';
  return { products, budget, computed, inForce: manual ? amount(c.contract_price) : computed, manual };
}

export type SigningState = { kind: 'sign' } | { kind: 'owes'; remaining: number } | { kind: 'none' };

/** What the payments tab offers for signing. */
export function signingState(c: ContractEntity): SigningState {
  if (c.status !== 'Draft') return { kind: 'none' };
  const price = contractPrice(c).inForce;
  if (price <= 0) return { kind: 'none' };
  const paid = amount(c.total_paid);
  return paid >= price ? { kind: 'sign' } : { kind: 'owes', remaining: price - paid };
}

export interface CarryOver {
  budget: number | null;
  products: { name: string; left: number; litres: boolean }[];
}

/** What a renewal moves to the successor. */
export function renewalCarryOver(c: ContractEntity): CarryOver {
  return {
    budget: remainingBudget(c),
    products: c.contract_products.map((p) => ({
      name: p.product?.name ?? '',
      left: Math.max(0, amount(p.count) - amount(p.reserved)),
      litres: p.limit_type === 'Volume',
    })),
  };
}

/** The key of the message shown for a refused payment, or null to show the core's own text. */
export function paymentRefusalKey(text: string): string | null {
  if (text.includes('payment_exceeds_contract_price')) return 'contract.payment_exceeds';
  if (text.includes('contract_already_signed')) return 'contract.payment_after_signing';
  return null;
}

export interface ContractForm {
  name: string;
  contract_name: string;
  client_id: string | null;
  d_begin: string;
  d_end: string;
  limit_amount: string;
}

export type ContractFormErrors = Partial<Record<keyof ContractForm, string>>;

/** The form's own checks; keys of the messages by field. Equal days pass. */
export function validateContractForm(f: ContractForm): ContractFormErrors {
  const errors: ContractFormErrors = {};
  if (!f.name.trim()) errors.name = 'contract.name_required';
  if (!f.contract_name.trim()) errors.contract_name = 'contract.contract_name_required';
  if (!f.d_begin) errors.d_begin = 'contract.d_begin_required';
  if (!f.d_end) errors.d_end = 'contract.d_end_required';
  else if (f.d_begin && f.d_end < f.d_begin) errors.d_end = 'contract.d_end_before_begin';
  return errors;
}

/** The sort column of the contract list for a table column key. */
export function contractSortField(key: string): string {
  const known: Record<string, string> = {
    id: 'Id', name: 'Name', contract_name: 'ContractName', d_begin: 'DBegin', d_end: 'DEnd',
  };
  return known[key] ?? 'Name';
}

export function operationTotals(rows: ContractOperationRow[]): { count: number; cost: number } {
  return rows.reduce((t, r) => ({ count: t.count + amount(r.count), cost: t.cost + amount(r.cost) }), { count: 0, cost: 0 });
}

/** The key of an operation's order type, matched without regard to case; null: show it as it is. */
export function orderTypeKey(orderType: string): string | null {
  const known = ['contractsaledispenser', 'saledispenser', 'sale', 'returns'];
  const lower = orderType.toLowerCase();
  return known.includes(lower) ? `contract.order_type.${lower}` : null;
}

/** The list's `filters` from the filter dialog's values. */
export function contractFilters(v: Record<string, unknown>): Record<string, unknown> {
  const text = (x: unknown) => (typeof x === 'string' && x.trim() !== '' ? x.trim() : null);
  const from = text(v.from);
  const to = text(v.to);
  return {
    id: null,
    device_id: null,
    client_id: text(v.client_id),
    name: text(v.search),
    contract_name: null,
    d_begin: from && to ? [dayAsUtcMidnight(from), dayAsUtcMidnight(to)] : null,
    d_end: from && to ? [dayAsUtcMidnight(from), dayAsUtcMidnight(to)] : null,
    status: null,
  };
}
