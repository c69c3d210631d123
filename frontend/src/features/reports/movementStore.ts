// The movement report state shared by the summary and the documents report: the query (kept
// between the two screens), one page of orders, their count and the period's totals.
import { create } from 'zustand';
import type { MovementReport, OrderColumn, OrderEntity, OrderFilter } from '@/api/records';
import { orderApi } from '@/features/orders/orderApi';
import { EMPTY_REPORT, reportOf } from '@/features/reports/summaryModel';

export interface MovementQuery {
  page: number;
  rows: number;
  sortField: OrderColumn;
  sortOrder: 'Asc' | 'Desc';
  filters: OrderFilter;
}

interface MovementState {
  query: MovementQuery;
  items: OrderEntity[];
  count: number;
  report: MovementReport;
  loading: boolean;
  /** Loads with the changes merged into the query; a failure is only logged and keeps the figures. */
  load: (change?: Partial<MovementQuery>) => Promise<void>;
}

export const START_QUERY: MovementQuery = { page: 1, rows: 25, sortField: 'DCreated', sortOrder: 'Desc', filters: {} };

/** The paged request of a query. */
export function movementRequest(q: MovementQuery) {
  return { first: (q.page - 1) * q.rows, rows: q.rows, page: q.page, sort_field: q.sortField, sort_order: q.sortOrder, filters: q.filters };
}

let seq = 0;

export const useMovementStore = create<MovementState>()((set, get) => ({
  query: START_QUERY,
  items: [],
  count: 0,
  report: EMPTY_REPORT,
  loading: false,
  load: async (change = {}) => {
    const query = { ...get().query, ...change };
    const mine = ++seq;
    set({ query, loading: true });
    try {
      const reply = await orderApi.getMovementReport(movementRequest(query));
      if (mine !== seq) return;
      set({ items: reply?.items ?? [], count: reply?.count ?? 0, report: reportOf(reply?.meta) });
    } catch (e) {
      console.error('[Reports] movement report', e);
    } finally {
      if (mine === seq) set({ loading: false });
    }
  },
}));

/** The totals and count of a period alone (one row), for comparisons and the shift report. */
export async function periodTotals(filters: OrderFilter): Promise<{ count: number; report: MovementReport; items: OrderEntity[] }> {
  const reply = await orderApi.getMovementReport(movementRequest({ ...START_QUERY, rows: 1, filters }));
  return { count: reply?.count ?? 0, report: reportOf(reply?.meta), items: reply?.items ?? [] };
}
