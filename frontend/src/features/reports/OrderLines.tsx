// The order lines of a period, paged by the core: the side panel "Детализация" (opened from the
// type breakdown and the dispenser counters) and the "Позиции" tab of the documents report share
// the loading, sorting, searching and paging; a line's order opens in the receipt view.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { InputText } from 'primereact/inputtext';
import { Sidebar } from 'primereact/sidebar';
import '@/kit-theme/kit-overlay.css';
import type { OrderItemDetailRow, OrderItemDetailTotals } from '@/api/records';
import { Pagination } from '@/components/Pagination';
import { showErrorToast } from '@/app/toast';
import { printData, type ExportColumn, type ExportFormat } from '@/lib/export';
import { formatListDate } from '@/lib/format';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, loadProgress, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import type { Period } from '@/features/reports/period/periodModel';
import { dayTime, money, orderNo, periodText, qty } from '@/features/reports/reportFormat';
import { useLines, exportAllLines, useOrderView, type LineSortField, type LinesQuery, type Lines } from '@/features/reports/useLines';

const LINE_TYPES = ['Sale', 'SaleDispenser', 'Income', 'Outcome', 'Returns', 'WriteOff'];

/** The short caption of an order type on a line ("АЗС", "Закупка"...); others as they come. */
export function lineTypeLabel(t: (k: string) => string, type: string): string {
  return LINE_TYPES.includes(type) ? t(`movements.line_type.${type}`) : type;
}

function SortHead({ lines, field, children }: { lines: Lines; field: LineSortField; children: ReactNode }) {
  const mark = lines.sort.field === field ? (lines.sort.dir === 'asc' ? ' ▲' : ' ▼') : '';
  return (
    <th>
      <button type="button" className="kv-report-sort" onClick={() => lines.sortBy(field)}>
        {children}
        {mark}
      </button>
    </th>
  );
}

/** The lines table with its footer, empty texts and pager. */
export function LinesTable({ lines, withType = false, onOpenOrder }: { lines: Lines; withType?: boolean; onOpenOrder: (orderId: string, itemId: string) => void }) {
  const { t } = useTranslation();
  const dash = (v: number) => (Number(v) === 0 ? '—' : money(v));
  const pageCount = Math.max(1, Math.ceil(lines.count / lines.size));
  const cols = withType ? 9 : 8;
  return (
    <>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table" data-testid="lines-table">
          <thead>
            <tr>
              <SortHead lines={lines} field="d_move">{t(withType ? 'movements.move_time' : 'movements.date')}</SortHead>
              <SortHead lines={lines} field="product_name">{t('movements.name')}</SortHead>
              {withType && <th>{t('movements.order_type')}</th>}
              <SortHead lines={lines} field="count">{t('movements.qty')}</SortHead>
              <SortHead lines={lines} field="price">{t('movements.price')}</SortHead>
              <SortHead lines={lines} field="discount">{t('movements.discount')}</SortHead>
              <SortHead lines={lines} field="cost">{t('movements.sum')}</SortHead>
              <SortHead lines={lines} field="client_name">{t('movements.client_name')}</SortHead>
              <th>ID</th>
            </tr>
          </thead>
          <tbody>
            {lines.rows.map((r) => (
              <tr key={r.item_id}>
                <td>{withType ? dayTime(r.d_move) : formatListDate(r.d_move)}</td>
                <td>
                  <div>{r.product_name}</div>
                  {!withType && r.product_short_name && r.product_short_name !== r.product_name && <small className="kv-muted">{r.product_short_name}</small>}
                </td>
                {withType && (
                  <td>
                    <span className="kv-badge">{lineTypeLabel(t, r.order_type)}</span>
                  </td>
                )}
                <td className="kv-num">
                  {qty(r.count)} {r.unit_name}
                </td>
                <td className="kv-num">{money(r.price)}</td>
                <td className="kv-num">{dash(r.discount)}</td>
                <td className="kv-num">{money(r.cost)}</td>
                <td>{r.client_name || '—'}</td>
                <td>
                  <button type="button" className="kv-link-button" onClick={() => onOpenOrder(r.order_id, r.item_id)}>
                    {orderNo(r.order_id)}
                  </button>
                </td>
              </tr>
            ))}
            {lines.rows.length === 0 && !lines.loading && (
              <tr>
                <td colSpan={cols} className="kv-muted">
                  {lines.applied.trim() ? (
                    <>
                      {t('movements.nothing_found')}{' '}
                      <button type="button" className="kv-link-button" onClick={lines.reset}>
                        {t('movements.reset_search')}
                      </button>
                    </>
                  ) : (
                    t('order.no_items')
                  )}
                </td>
              </tr>
            )}
          </tbody>
          <tfoot>
            <tr data-testid="lines-total">
              <td colSpan={withType ? 3 : 2}>
                {t('report.total')} ({lines.count})
              </td>
              <td className="kv-num">{withType ? '' : qty(lines.totals.total_count)}</td>
              <td />
              <td className="kv-num">{money(lines.totals.total_discount)}</td>
              <td className="kv-num">{money(lines.totals.total_cost)}</td>
              <td colSpan={2} />
            </tr>
          </tfoot>
        </table>
      </div>
      <Pagination
        pageIndex={lines.page - 1}
        pageCount={pageCount}
        totalCount={lines.count}
        canPreviousPage={lines.page > 1}
        canNextPage={lines.page < pageCount}
        onPreviousPage={() => lines.setPage(lines.page - 1)}
        onNextPage={() => lines.setPage(lines.page + 1)}
        onGoToPage={(i) => lines.setPage(i + 1)}
        pageSize={lines.size}
        onPageSizeChange={(s) => {
          lines.setSize(s);
          lines.setPage(1);
        }}
        pageSizeOptions={[25, 50, 100, 200]}
      />
    </>
  );
}

/** The export columns of the lines. */
export function lineColumns(t: (k: string) => string, withType: boolean): ExportColumn<OrderItemDetailRow>[] {
  return [
    { key: 'd_move', header: t(withType ? 'movements.move_time' : 'movements.date'), formatter: (v) => formatListDate(v) },
    { key: 'product_name', header: t('movements.name') },
    ...(withType ? [{ key: 'order_type', header: t('movements.order_type'), formatter: (v: unknown) => lineTypeLabel(t, String(v)) }] : []),
    { key: 'unit_name', header: t('movements.unit'), width: 6 },
    { key: 'count', header: t('movements.qty'), dataType: 'number', align: 'right' },
    { key: 'price', header: t('movements.price'), dataType: 'currency', align: 'right' },
    { key: 'discount', header: t('movements.discount'), dataType: 'currency', align: 'right' },
    { key: 'cost', header: t('movements.sum'), dataType: 'currency', align: 'right' },
    { key: 'client_name', header: t('movements.client_name') },
  ];
}

/** The side panel of one order type (or one nozzle) over a period. */
export function OrderLinesPanel({
  open, onClose, orderType, label, period, nozzleId = null,
}: { open: boolean; onClose: () => void; orderType: string | null; label: string; period: Period | null; nozzleId?: string | null }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState<LinesQuery>({ period, orderType, nozzleId });
  const lines = useLines(query, open);
  const view = useOrderView();
  const exporting = useExportRun();
  const { reset, setPage } = lines;
  useEffect(() => {
    if (!open) return;
    setQuery({ period, orderType, nozzleId });
    reset();
    setPage(1);
  }, [open, period, orderType, nozzleId, reset, setPage]);
  const typeLabel = orderType ? lineTypeLabel(t, orderType) : label;
  const onExport = (format: ExportFormat) =>
    exportAllLines(lines, exporting, format, (rows, totals) => ({
      filename: `order_detail_${orderType ?? 'all'}`,
      title: `${t('movements.detail')} — ${label}`,
      orientation: 'landscape',
      columns: lineColumns(t, false),
      metadata: {
        [t('movements.meta_type')]: typeLabel,
        [t('report.period')]: periodText(period),
        [t('movements.meta_rows')]: rows,
        [t('movements.meta_total_sum')]: money(totals.total_cost),
        [t('movements.meta_total_discount')]: money(totals.total_discount),
      },
    }));
  return (
    <Sidebar visible={open} position="right" onHide={onClose} className="kv-lines-panel" aria-label={t('movements.detail')}>
      <div data-testid="order-lines-panel">
        <h2>
          {t('movements.detail')} — {label}
        </h2>
        <p className="kv-muted">{periodText(period)}</p>
        <div className="kv-report-line">
          <span>
            {t('movements.all')}: <strong>{lines.count}</strong>
          </span>
          {lines.totals.total_discount > 0 && (
            <span>
              {t('movements.discount')}: <strong>{money(lines.totals.total_discount)}</strong>
            </span>
          )}
          <InputText placeholder={t('report.search')} aria-label={t('report.search')} value={lines.search} onChange={(e) => lines.setSearch(e.target.value)} />
          <ExportPrintPair onExport={onExport} onPrint={() => showErrorToast('movements.print_unavailable')} exportDisabled={lines.count === 0} printDisabled loading={exporting.busy} />
        </div>
        <ExportProgressBar run={exporting} />
        <LinesTable lines={lines} onOpenOrder={(o, i) => void view.open(o, i)} />
      </div>
      {view.dialog}
    </Sidebar>
  );
}

/** The "Позиции" tab: every line of the period with its order type. */
export function LinesTab({ period }: { period: Period | null }) {
  const { t } = useTranslation();
  const query = useRef<LinesQuery>({ period, orderType: null, nozzleId: null });
  if (query.current.period !== period) query.current = { period, orderType: null, nozzleId: null };
  const lines = useLines(query.current, true);
  const view = useOrderView();
  const exporting = useExportRun();
  const description = (rows: number, totals: OrderItemDetailTotals) => ({
    filename: 'product_movement_items',
    title: t('movements.positions'),
    orientation: 'landscape' as const,
    columns: lineColumns(t, true),
    metadata: {
      [t('report.period')]: periodText(period),
      [t('movements.meta_rows')]: rows,
      [t('movements.meta_total_sum')]: money(totals.total_cost),
      [t('movements.meta_total_discount')]: money(totals.total_discount),
      ...(lines.applied.trim() ? { [t('report.search')]: lines.applied.trim() } : {}),
    },
  });
  const onExport = (format: ExportFormat) => exportAllLines(lines, exporting, format, description);
  const onPrint = () =>
    void exporting.print(async () => {
      const all = await lines.loadAll(loadProgress(exporting));
      if (all.rows.length === 0) return nothingTo('print');
      await printData(all.rows, {
        ...description(all.rows.length, all.totals),
        subtitle: periodText(period),
        metadata: { [t('movements.meta_total_sum')]: money(all.totals.total_cost), [t('movements.meta_total_discount')]: money(all.totals.total_discount) },
      });
    });
  if (!period) return <p className="kv-muted">{t('movements.choose_period')}</p>;
  return (
    <section data-testid="lines-tab">
      <div className="kv-report-line">
        <InputText placeholder={t('report.search')} aria-label={t('report.search')} value={lines.search} onChange={(e) => lines.setSearch(e.target.value)} />
        <ExportPrintPair onExport={onExport} onPrint={onPrint} exportDisabled={lines.count === 0} printDisabled={lines.count === 0} loading={exporting.busy} />
      </div>
      <ExportProgressBar run={exporting} />
      <LinesTable lines={lines} withType onOpenOrder={(o, i) => void view.open(o, i)} />
      {view.dialog}
    </section>
  );
}

