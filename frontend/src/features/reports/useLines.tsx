// The loading of a period's order lines, paged, sorted and searched by the core, their export in
// full, and a line's order opened in the receipt view.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { OrderEntity, OrderItemDetailRow, OrderItemDetailTotals } from '@/api/records';
import { showErrorToast, showInfoToast } from '@/app/toast';
import { useOrderLinesStore } from '@/features/reports/store';
import { ReceiptDialog } from '@/features/orders/ReceiptDialog';
import { exportData, type ExportDescription, type ExportFormat } from '@/lib/export';
import { loadProgress, nothingTo, type ExportRun } from '@/features/reports/ui/useExportRun';
import { loadInPages } from '@/features/reports/pagedLoad';
import type { Period } from '@/features/reports/period/periodModel';

export type LineSortField = 'd_move' | 'product_name' | 'count' | 'price' | 'discount' | 'cost' | 'client_name';
export const EXPORT_ALL_ROWS = 100000;
const LINES_LOAD_PAGE = 10000;

export interface LinesQuery {
  period: Period | null;
  orderType: string | null;
  nozzleId: string | null;
}

const EMPTY_TOTALS: OrderItemDetailTotals = { total_count: 0, total_cost: 0, total_discount: 0 };

/** Loads the lines of a query: 50 a page, newest first, search applied 350 ms after typing. */
export function useLines(q: LinesQuery, active: boolean) {
  const [rows, setRows] = useState<OrderItemDetailRow[]>([]);
  const [totals, setTotals] = useState<OrderItemDetailTotals>(EMPTY_TOTALS);
  const [count, setCount] = useState(0);
  const [page, setPage] = useState(1);
  const [size, setSize] = useState(50);
  const [sort, setSort] = useState<{ field: LineSortField; dir: 'asc' | 'desc' }>({ field: 'd_move', dir: 'desc' });
  const [search, setSearch] = useState('');
  const [applied, setApplied] = useState('');
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);

  const params = useCallback(
    (p: number, rowsPerPage: number) => ({
      date_from: q.period?.from ?? '',
      date_to: q.period?.to ?? '',
      page: p,
      rows: rowsPerPage,
      sort_field: sort.field,
      sort_dir: sort.dir,
      order_type: q.orderType,
      search: applied.trim() ? applied.trim() : null,
      nozzle_id: q.nozzleId,
      tank_id: null,
    }),
    [q.period, q.orderType, q.nozzleId, sort, applied],
  );

  useEffect(() => {
    const id = setTimeout(() => {
      setApplied(search);
      setPage(1);
    }, 350);
    return () => clearTimeout(id);
  }, [search]);

  useEffect(() => {
    if (!active || !q.period) return;
    const mine = ++seq.current;
    setLoading(true);
    useOrderLinesStore.getState()
      .getOrderItemsDetailPaged(params(page, size))
      .then((reply) => {
        if (mine !== seq.current) return;
        setRows(reply?.items ?? []);
        setTotals(reply?.meta ?? EMPTY_TOTALS);
        setCount(reply?.count ?? 0);
      })
      .catch(() => mine === seq.current && showErrorToast('movements.load_error'))
      .finally(() => mine === seq.current && setLoading(false));
  }, [active, q.period, params, page, size]);

  const sortBy = (field: LineSortField) => {
    setSort((s) => (s.field === field ? { field, dir: s.dir === 'asc' ? 'desc' : 'asc' } : { field, dir: 'asc' }));
    setPage(1);
  };
  const reset = useCallback(() => {
    setSearch('');
    setApplied('');
    setPage(1);
  }, []);
  /** Every line of the query (up to 100 000), for the exports, a page of 10 000 at a time. */
  const loadAll = async (onProgress?: (done: number, total: number) => void) => {
    showInfoToast('movements.loading_all');
    const first = await useOrderLinesStore.getState().getOrderItemsDetailPaged(params(1, LINES_LOAD_PAGE));
    const total = Math.min(first?.count ?? 0, EXPORT_ALL_ROWS);
    const rows = await loadInPages(total, (p, r) => (p === 1 ? Promise.resolve(first) : useOrderLinesStore.getState().getOrderItemsDetailPaged(params(p, r))), onProgress, LINES_LOAD_PAGE);
    return { rows, totals: first?.meta ?? EMPTY_TOTALS };
  };
  return { rows, totals, count, page, setPage, size, setSize, sort, sortBy, search, setSearch, applied, reset, loading, loadAll };
}

/** Exports every line of the query, described by their count and totals; none: the notice. */
export function exportAllLines(lines: Lines, exporting: ExportRun, format: ExportFormat, describe: (rows: number, totals: OrderItemDetailTotals) => ExportDescription<OrderItemDetailRow>) {
  void exporting.run(async () => {
    const all = await lines.loadAll(loadProgress(exporting));
    if (all.rows.length === 0) {
      nothingTo('export');
      return null;
    }
    return exportData(all.rows, describe(all.rows.length, all.totals), format, { onProgress: exporting.onProgress });
  });
}

export type Lines = ReturnType<typeof useLines>;

/** Opens a line's order: loaded by its id, shown in the receipt view with the line marked. */
export function useOrderView() {
  const [view, setView] = useState<{ order: OrderEntity; itemId: string | null } | null>(null);
  const open = async (orderId: string, itemId: string | null = null) => {
    try {
      const reply = await useOrderLinesStore.getState().getMovementReport({ first: 0, rows: 1, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: { id: orderId } });
      const order = reply?.items?.[0];
      if (order) setView({ order, itemId });
    } catch (e) {
      showErrorToast(e instanceof Error ? e.message : String(e));
    }
  };
  const dialog = view ? <ReceiptDialog order={view.order} highlightItemId={view.itemId} onClose={() => setView(null)} /> : null;
  return { open, dialog };
}
