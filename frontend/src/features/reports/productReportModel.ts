// The rules of the product turnover report: which rows are shown, their totals, the grouping by
// category and the paging; the core computes every row's figures.
import type { ProductMovementRow } from '@/api/records';

export type MovementKind = 'sale' | 'income' | 'returns' | 'outcome' | 'writeoff';
export const MOVEMENT_KINDS: readonly MovementKind[] = ['sale', 'income', 'returns', 'outcome', 'writeoff'];

const QTY: Record<MovementKind, keyof ProductMovementRow> = {
  sale: 'saleQty',
  income: 'incomeQty',
  returns: 'returnsQty',
  outcome: 'outcomeQty',
  writeoff: 'writeoffQty',
};

const num = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** The report's rows without those whose balances and five quantities are all 0. */
export function baseRows(rows: readonly ProductMovementRow[]): ProductMovementRow[] {
  return rows.filter((r) => [r.startBalance, r.incomeQty, r.saleQty, r.returnsQty, r.outcomeQty, r.writeoffQty, r.endBalance].some((v) => num(v) !== 0));
}

export interface RowFilter {
  search: string;
  kinds: ReadonlySet<MovementKind>;
  groupId: string | null;
}

export function shownRows(rows: readonly ProductMovementRow[], f: RowFilter): ProductMovementRow[] {
  const q = f.search.trim().toLowerCase();
  return rows.filter((r) => {
    if (q && ![r.productName, r.productShortName, r.groupName].some((s) => (s ?? '').toLowerCase().includes(q))) return false;
    if (f.kinds.size > 0 && ![...f.kinds].some((k) => num(r[QTY[k]]) > 0)) return false;
    if (f.groupId && r.groupId !== f.groupId) return false;
    return true;
  });
}

/** The number of active filters (types, category, search: 1 each). */
export const activeFilters = (f: RowFilter): number => (f.kinds.size > 0 ? 1 : 0) + (f.groupId ? 1 : 0) + (f.search.trim() ? 1 : 0);

export const SUMMED = [
  'startBalance', 'incomeQty', 'incomeSum', 'saleQty', 'saleSum', 'saleDiscount', 'returnsQty', 'returnsSum', 'outcomeQty', 'outcomeSum',
  'writeoffQty', 'writeoffSum', 'endBalance', 'diff',
] as const;
export type Summed = (typeof SUMMED)[number];
export type Totals = Record<Summed, number>;

export function totalsOf(rows: readonly ProductMovementRow[]): Totals {
  const out = Object.fromEntries(SUMMED.map((k) => [k, 0])) as Totals;
  for (const r of rows) for (const k of SUMMED) out[k] += num(r[k]);
  return out;
}

export interface CategoryGroup {
  groupId: string | null;
  name: string;
  rows: ProductMovementRow[];
  totals: Totals;
}

/** The rows by category, groups sorted by name; rows without one under `noCategory`. */
export function byCategory(rows: readonly ProductMovementRow[], noCategory: string): CategoryGroup[] {
  const groups = new Map<string, CategoryGroup>();
  for (const r of rows) {
    const key = r.groupId ?? '';
    let g = groups.get(key);
    if (!g) {
      g = { groupId: r.groupId ?? null, name: r.groupId ? (r.groupName ?? '') : noCategory, rows: [], totals: totalsOf([]) };
      groups.set(key, g);
    }
    g.rows.push(r);
  }
  const list = [...groups.values()];
  for (const g of list) g.totals = totalsOf(g.rows);
  return list.sort((a, b) => a.name.localeCompare(b.name, 'ru'));
}

/** The categories of the rows, sorted by name, for the filter menu. */
export function categoriesOf(rows: readonly ProductMovementRow[]): { id: string; name: string }[] {
  const seen = new Map<string, string>();
  for (const r of rows) if (r.groupId && !seen.has(r.groupId)) seen.set(r.groupId, r.groupName ?? '');
  return [...seen].map(([id, name]) => ({ id, name })).sort((a, b) => a.name.localeCompare(b.name, 'ru'));
}

export interface PageView<T> {
  page: number;
  pages: number;
  first: number;
  last: number;
  rows: T[];
}

/** One page of the rows; a page beyond the last is shown as the last. */
export function pageOf<T>(rows: readonly T[], page: number, size: number): PageView<T> {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const p = Math.min(Math.max(1, page), pages);
  const start = (p - 1) * size;
  const slice = rows.slice(start, start + size);
  return { page: p, pages, first: slice.length ? start + 1 : 0, last: start + slice.length, rows: slice };
}
