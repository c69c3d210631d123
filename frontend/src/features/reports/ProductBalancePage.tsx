// The product turnover report: per product its opening balance, movements and closing balance
// for a period (all computed by the core), filtered, grouped, totalled and paged here, with each
// product's movement history, exports and a printed page.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { OverlayPanel } from 'primereact/overlaypanel';
import { Sidebar } from 'primereact/sidebar';
import '@/kit-theme/kit-overlay.css';
import type { OrderItemDetailRow, ProductHistoryRow, ProductMovementReport, ProductMovementRow } from '@/api/records';
import { useProductBalanceStore } from '@/features/reports/store';
import { exportData, printData, saveExport, exportFileName, type ExportColumn, type ExportFormat } from '@/lib/export';
import { formatListDate } from '@/lib/format';
import { translate } from '@/i18n';
import { plainText } from '@/lib/text';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import {
  MOVEMENT_KINDS, activeFilters, baseRows, byCategory, categoriesOf, pageOf, shownRows, totalsOf, type MovementKind, type Totals,
} from '@/features/reports/productReportModel';
import { money, qty2 } from '@/features/reports/reportFormat';

type View = 'qty' | 'sum' | 'both';
type Grouping = 'products' | 'sections' | 'categories';

const PAIRS = [
  { kind: 'income', qty: 'incomeQty', sum: 'incomeSum', sign: '+', tone: 'kv-tone-green' },
  { kind: 'sale', qty: 'saleQty', sum: 'saleSum', sign: '−', tone: 'kv-tone-red' },
  { kind: 'returns', qty: 'returnsQty', sum: 'returnsSum', sign: '+', tone: 'kv-tone-blue' },
  { kind: 'outcome', qty: 'outcomeQty', sum: 'outcomeSum', sign: '−', tone: 'kv-tone-amber' },
  { kind: 'writeoff', qty: 'writeoffQty', sum: 'writeoffSum', sign: '−', tone: '' },
] as const;

const dash = (v: number, text: string) => (v === 0 ? '—' : text);

function Change({ v }: { v: number }) {
  if (v > 0) return <span className="kv-tone-green">↑ +{qty2(v)}</span>;
  if (v < 0) return <span className="kv-tone-red">↓ {qty2(v)}</span>;
  return <span>0.00</span>;
}

/** The cells of a row or a total, by view. */
function FigureCells({ r, view }: { r: Totals | ProductMovementRow; view: View }) {
  const cells: ReactNode[] = [];
  for (const p of PAIRS) {
    const q = Number(r[p.qty]);
    const s = Number(r[p.sum]);
    if (view !== 'sum') cells.push(<td key={p.qty} className={`kv-num ${p.tone}`}>{dash(q, `${q > 0 ? p.sign : ''}${qty2(q)}`)}</td>);
    if (view !== 'qty') cells.push(<td key={p.sum} className={`kv-num ${p.tone}`}>{dash(s, money(s))}</td>);
    if (p.kind === 'sale') cells.push(<td key="discount" className="kv-num kv-tone-amber">{dash(Number(r.saleDiscount), money(r.saleDiscount))}</td>);
  }
  return <>{cells}</>;
}

function HeadCells({ view }: { view: View }) {
  const { t } = useTranslation();
  const cells: ReactNode[] = [];
  for (const p of PAIRS) {
    if (view !== 'sum') cells.push(<th key={p.qty}>{t(`product_movement.col.${p.qty}`)}</th>);
    if (view !== 'qty') cells.push(<th key={p.sum}>{t(`product_movement.col.${p.sum}`)}</th>);
    if (p.kind === 'sale') cells.push(<th key="discount">{t('product_movement.col.saleDiscount')}</th>);
  }
  return <>{cells}</>;
}

function TotalRow({ label, totals, view, testId }: { label: string; totals: Totals; view: View; testId?: string }) {
  return (
    <tr className="kv-total-row" data-testid={testId}>
      <td>{label}</td>
      <td />
      <td className="kv-num">{qty2(totals.startBalance)}</td>
      <FigureCells r={totals} view={view} />
      <td className="kv-num">{qty2(totals.endBalance)}</td>
      <td className="kv-num">
        <Change v={totals.diff} />
      </td>
    </tr>
  );
}

function History({ row, period, onClose }: { row: ProductMovementRow; period: Period | null; onClose: () => void }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<ProductHistoryRow[] | null>(null);
  useEffect(() => {
    if (!period) return;
    let live = true;
    useProductBalanceStore.getState()
      .getProductHistory({ productId: row.productId, dateFrom: period.from, dateTo: period.to })
      .then((r) => live && setRows(r ?? []))
      .catch((e: unknown) => {
        console.error('[Reports] product history', e);
        if (live) setRows([]);
      });
    return () => {
      live = false;
    };
  }, [row.productId, period]);
  const type = (o: string) => (['Income', 'Sale', 'SaleDispenser', 'Returns', 'Outcome', 'WriteOff'].includes(o) ? t(`product_movement.history_type.${o}`) : o);
  const sum = (f: (h: ProductHistoryRow) => number) => (rows ?? []).reduce((s, h) => s + Number(f(h) || 0), 0);
  return (
    <Sidebar visible position="right" onHide={onClose} className="kv-lines-panel">
      <div data-testid="product-history">
        <h2>{row.productName}</h2>
        <p className="kv-muted">
          {formatListDate(period?.from)} — {formatListDate(period?.to)}
        </p>
        {rows === null ? (
          <p className="kv-muted">{t('loading')}</p>
        ) : rows.length === 0 ? (
          <p className="kv-muted">{t('product_movement.no_operations')}</p>
        ) : (
          <>
            <p className="kv-badges">
              <span className="kv-badge">{t('product_movement.col.startBalance')}: {qty2(row.startBalance)}</span>
              <span className="kv-badge">{t('product_movement.col.incomeQty')}: {qty2(row.incomeQty)}</span>
              <span className="kv-badge">{t('product_movement.col.saleQty')}: {qty2(row.saleQty)}</span>
              {row.saleDiscount > 0 && <span className="kv-badge">{t('product_movement.col.saleDiscount')}: {money(row.saleDiscount)}</span>}
              <span className="kv-badge">{t('product_movement.col.endBalance')}: {qty2(row.endBalance)}</span>
            </p>
            <table className="kv-table kv-report-table">
              <thead>
                <tr>
                  {['date', 'type', 'qty', 'price', 'discount', 'sum', 'client'].map((k) => (
                    <th key={k}>{t(`product_movement.history.${k}`)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((h, i) => (
                  <tr key={`${h.orderId}-${i}`}>
                    <td>{formatListDate(h.dMove)}</td>
                    <td>{type(h.orderType)}</td>
                    <td className="kv-num">{qty2(h.quantity)}</td>
                    <td className="kv-num">{money(h.price)}</td>
                    <td className="kv-num">{h.discount === 0 ? '—' : money(h.discount)}</td>
                    <td className="kv-num">
                      <strong>{money(h.cost)}</strong>
                    </td>
                    <td title={h.clientName ?? undefined} className="kv-ellipsis">
                      {h.clientName || '—'}
                    </td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <td colSpan={2}>
                    {t('report.total')} ({rows.length})
                  </td>
                  <td className="kv-num">{qty2(sum((h) => h.quantity))}</td>
                  <td />
                  <td className="kv-num">{money(sum((h) => h.discount))}</td>
                  <td className="kv-num">{money(sum((h) => h.cost))}</td>
                  <td />
                </tr>
              </tfoot>
            </table>
          </>
        )}
      </div>
    </Sidebar>
  );
}

const QTY_COLUMNS = ['startBalance', 'incomeQty', 'saleQty', 'returnsQty', 'outcomeQty', 'writeoffQty', 'endBalance', 'diff'];
const num = (v: unknown) => Number(v) || 0;

function productColumns(t: (k: string) => string): ExportColumn<ProductMovementRow>[] {
  const col = (key: string, header: string): ExportColumn<ProductMovementRow> => ({
    key,
    header,
    dataType: QTY_COLUMNS.includes(key) ? 'number' : 'currency',
    align: 'right',
  });
  return [
    { key: 'groupName', header: t('product_movement.category') },
    { key: 'productName', header: t('product_movement.col.name') },
    { key: 'unitName', header: t('product_movement.col.unit'), width: 6 },
    col('startBalance', t('product_movement.col.startBalance')),
    col('incomeQty', t('product_movement.x.incomeQty')),
    col('incomeSum', t('product_movement.col.incomeSum')),
    col('saleQty', t('product_movement.x.saleQty')),
    col('saleSum', t('product_movement.col.saleSum')),
    col('saleDiscount', t('product_movement.col.saleDiscount')),
    col('returnsQty', t('product_movement.x.returnsQty')),
    col('returnsSum', t('product_movement.col.returnsSum')),
    col('outcomeQty', t('product_movement.x.outcomeQty')),
    col('outcomeSum', t('product_movement.col.outcomeSum')),
    col('writeoffQty', t('product_movement.x.writeoffQty')),
    col('writeoffSum', t('product_movement.col.writeoffSum')),
    col('endBalance', t('product_movement.col.endBalance')),
    col('diff', t('product_movement.col.diff')),
  ];
}

const ORDER_TYPE_CAPTION = (type: string) => {
  const key = `order.type.${type.toLowerCase()}`;
  const text = translate(key);
  return text === key ? type : text;
};

function detailColumns(t: (k: string) => string): ExportColumn<OrderItemDetailRow>[] {
  return [
    { key: 'd_move', header: t('movements.move_time'), dataType: 'datetime' },
    { key: 'order_type', header: t('movements.type'), formatter: (v) => ORDER_TYPE_CAPTION(plainText(v)) },
    { key: 'order_id', header: 'ID', width: 38 },
    { key: 'group_name', header: t('product_movement.category') },
    { key: 'product_name', header: t('movements.name') },
    { key: 'unit_name', header: t('movements.unit'), width: 6 },
    { key: 'count', header: t('movements.qty'), dataType: 'number' },
    { key: 'price', header: t('movements.price'), dataType: 'currency' },
    { key: 'discount', header: t('movements.discount'), dataType: 'currency' },
    { key: 'cost', header: t('movements.sum'), dataType: 'currency' },
    { key: 'client_name', header: t('movements.client_name') },
    { key: 'shift_open', header: t('product_movement.shift_open'), dataType: 'datetime' },
    { key: 'shift_user_name', header: t('product_movement.user') },
    { key: 'comment', header: t('product_movement.comment') },
  ];
}

interface CategoryRow {
  name: string;
  count: number;
  incomeSum: number;
  saleSum: number;
  saleDiscount: number;
  returnsSum: number;
  outcomeSum: number;
  writeoffSum: number;
}

export function ProductBalancePage() {
  const { t } = useTranslation();
  const [report, setReport] = useState<ProductMovementReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState('');
  const [kinds, setKinds] = useState<Set<MovementKind>>(new Set());
  const [groupId, setGroupId] = useState<string | null>(null);
  const [view, setView] = useState<View>('qty');
  const [grouping, setGrouping] = useState<Grouping>('products');
  const [page, setPage] = useState(1);
  const [size, setSize] = useState(50);
  const [history, setHistory] = useState<ProductMovementRow | null>(null);
  const filterMenu = useRef<OverlayPanel>(null);
  const exporting = useExportRun();
  const seq = useRef(0);

  const load = useCallback((p: Period) => {
    const mine = ++seq.current;
    setLoading(true);
    useProductBalanceStore.getState()
      .getProductMovementReport({ dateFrom: p.from, dateTo: p.to, productId: null })
      .then((r) => {
        if (mine !== seq.current) return;
        setReport(r);
        setError(null);
        setPage(1);
      })
      .catch((e: unknown) => {
        if (mine !== seq.current) return;
        setReport(null);
        setError(e instanceof Error && e.message ? e.message : 'Failed to load report');
      })
      .finally(() => mine === seq.current && setLoading(false));
  }, []);
  const period = usePeriod({ onPeriod: load });

  const base = useMemo(() => baseRows(report?.items ?? []), [report]);
  const filter = { search, kinds, groupId };
  const shown = useMemo(() => shownRows(base, { search, kinds, groupId }), [base, search, kinds, groupId]);
  const totals = useMemo(() => totalsOf(shown), [shown]);
  const categories = useMemo(() => categoriesOf(base), [base]);
  const noCategory = t('product_movement.no_category');
  const groups = useMemo(() => byCategory(shown, noCategory), [shown, noCategory]);
  const paged = pageOf(shown, page, size);
  const filtered = search.trim() !== '' || kinds.size > 0 || groupId !== null;
  const periodLine = report ? `${formatListDate(report.dateFrom)} — ${formatListDate(report.dateTo)}` : '';
  const categoryRows: CategoryRow[] = groups.map((g) => ({
    name: g.name,
    count: g.rows.length,
    incomeSum: g.totals.incomeSum,
    saleSum: g.totals.saleSum,
    saleDiscount: g.totals.saleDiscount,
    returnsSum: g.totals.returnsSum,
    outcomeSum: g.totals.outcomeSum,
    writeoffSum: g.totals.writeoffSum,
  }));

  const changeTo = (f: () => void) => {
    f();
    setPage(1);
  };
  const toggleKind = (k: MovementKind) =>
    changeTo(() =>
      setKinds((s) => {
        const next = new Set(s);
        if (next.has(k)) next.delete(k);
        else next.add(k);
        return next;
      }),
    );

  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      if (shown.length === 0) {
        nothingTo('export');
        return null;
      }
      const meta = { [t('report.period')]: periodLine };
      if (grouping === 'categories') {
        const money = (key: keyof CategoryRow, header: string): ExportColumn<CategoryRow> => ({ key, header, dataType: 'currency', align: 'right' });
        return exportData(
          categoryRows,
          {
            filename: 'category_report',
            title: t('product_movement.grouping_categories'),
            orientation: 'landscape',
            columns: [
              { key: 'name', header: t('product_movement.category') },
              { key: 'count', header: t('product_movement.positions'), dataType: 'integer', align: 'right' },
              money('incomeSum', t('product_movement.col.incomeSum')),
              money('saleSum', t('product_movement.col.saleSum')),
              money('saleDiscount', t('product_movement.col.saleDiscount')),
              money('returnsSum', t('product_movement.col.returnsSum')),
              money('outcomeSum', t('product_movement.col.outcomeSum')),
              money('writeoffSum', t('product_movement.col.writeoffSum')),
            ],
            metadata: { ...meta, [t('product_movement.category')]: categoryRows.length },
          },
          format,
          { onProgress: exporting.onProgress },
        );
      }
      const d = { filename: 'product_movement', title: t('product_movement.title'), orientation: 'landscape' as const, columns: productColumns(t), metadata: { ...meta, [t('product_movement.products')]: shown.length } };
      if ((format === 'xlsx' || format === 'xls') && report) {
        const detail = await useProductBalanceStore.getState().getOrderItemsDetail({ date_from: report.dateFrom, date_to: report.dateTo }).catch((e: unknown) => {
          console.error('[Reports] order lines', e);
          return [] as OrderItemDetailRow[];
        });
        const xl = await import('@/lib/export/xlsx');
        const wb = xl.newWorkbook();
        await xl.addTableSheet(wb, t('product_movement.title'), shown, d.columns, (done, total) => exporting.onProgress({ step: 'rows', done, total }));
        await xl.addTableSheet(wb, t('product_movement.detail_sheet'), detail ?? [], detailColumns(t));
        return saveExport(await xl.workbookBytes(wb), exportFileName('product_movement', 'xlsx'), 'xlsx');
      }
      return exportData(shown, d, format, { onProgress: exporting.onProgress });
    });
  const onPrint = () =>
    void exporting.print(async () => {
      if (shown.length === 0) return nothingTo('print');
      const q = (key: string): ExportColumn<ProductMovementRow> => ({ key, header: t(`product_movement.col.${key}`), align: 'right', formatter: (v) => qty2(v) });
      const s = (key: string): ExportColumn<ProductMovementRow> => ({ key, header: t(`product_movement.col.${key}`), align: 'right', formatter: (v) => money(v) });
      await printData(shown, {
        filename: 'product_movement',
        title: t('product_movement.title'),
        orientation: 'landscape',
        metadata: { [t('report.period')]: periodLine },
        columns: [
          { key: 'productName', header: t('product_movement.col.name') },
          { key: 'unitName', header: t('product_movement.col.unit') },
          q('startBalance'),
          q('incomeQty'),
          s('incomeSum'),
          q('saleQty'),
          s('saleSum'),
          s('saleDiscount'),
          q('returnsQty'),
          s('returnsSum'),
          q('outcomeQty'),
          s('outcomeSum'),
          q('writeoffQty'),
          s('writeoffSum'),
          q('endBalance'),
        ],
      });
    });

  const row = (r: ProductMovementRow, index: number) => (
    <tr key={r.productId} className="kv-clickable" title={t('product_movement.open_history')} onClick={() => setHistory(r)}>
      <td className="kv-sticky">
        <span className="kv-muted">{index}. </span>
        {r.productName}
        {r.productShortName && <small className="kv-muted kv-block">{r.productShortName}</small>}
      </td>
      <td>{r.unitName || '—'}</td>
      <td className="kv-num kv-tint">{qty2(r.startBalance)}</td>
      <FigureCells r={r} view={view} />
      <td className="kv-num kv-tint">
        <strong>{qty2(r.endBalance)}</strong>
      </td>
      <td className="kv-num">
        <Change v={num(r.diff)} />
      </td>
    </tr>
  );
  const head = (
    <thead>
      <tr>
        <th className="kv-sticky">{t('product_movement.col.name')}</th>
        <th>{t('product_movement.col.unit')}</th>
        <th>{t('product_movement.col.startBalance')}</th>
        <HeadCells view={view} />
        <th>{t('product_movement.col.endBalance')}</th>
        <th>{t('product_movement.col.diff')}</th>
      </tr>
    </thead>
  );
  let body: ReactNode;
  if (grouping === 'categories') {
    body = (
      <table className="kv-table kv-report-table" data-testid="product-report-table">
        <thead>
          <tr>
            <th>{t('product_movement.category')}</th>
            <th>{t('product_movement.positions')}</th>
            {(['incomeSum', 'saleSum', 'saleDiscount', 'returnsSum', 'outcomeSum', 'writeoffSum'] as const).map((k) => (
              <th key={k}>{t(`product_movement.col.${k}`)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {categoryRows.map((c) => (
            <tr key={c.name}>
              <td>{c.name}</td>
              <td className="kv-num">{c.count}</td>
              {(['incomeSum', 'saleSum', 'saleDiscount', 'returnsSum', 'outcomeSum', 'writeoffSum'] as const).map((k) => (
                <td key={k} className="kv-num">
                  {dash(c[k], money(c[k]))}
                </td>
              ))}
            </tr>
          ))}
          <tr className="kv-total-row" data-testid="product-report-total">
            <td>{t('product_movement.grand_total')}</td>
            <td className="kv-num">{shown.length}</td>
            {(['incomeSum', 'saleSum', 'saleDiscount', 'returnsSum', 'outcomeSum', 'writeoffSum'] as const).map((k) => (
              <td key={k} className="kv-num">
                {dash(totals[k], money(totals[k]))}
              </td>
            ))}
          </tr>
        </tbody>
      </table>
    );
  } else if (grouping === 'sections') {
    let n = 0;
    body = (
      <table className="kv-table kv-report-table" data-testid="product-report-table">
        {head}
        <tbody>
          {groups.map((g) => [
            <tr key={`h-${g.name}`} className="kv-group-row">
              <td colSpan={99}>
                {g.name} ({g.rows.length})
              </td>
            </tr>,
            ...g.rows.map((r) => row(r, ++n)),
            <TotalRow key={`t-${g.name}`} label={`${t('report.total')} — ${g.name}`} totals={g.totals} view={view} />,
          ])}
          <TotalRow label={t('product_movement.grand_total')} totals={totals} view={view} testId="product-report-total" />
        </tbody>
      </table>
    );
  } else {
    body = (
      <>
        <table className="kv-table kv-report-table" data-testid="product-report-table">
          {head}
          <tbody>
            {paged.rows.map((r, i) => row(r, paged.first + i))}
            <TotalRow label={t('report.total')} totals={totals} view={view} testId="product-report-total" />
          </tbody>
        </table>
        <div className="kv-pager" data-testid="product-pager">
          <span>
            {t('product_movement.shown')} {paged.first}–{paged.last} {t('product_movement.of')} {shown.length}
          </span>
          <select aria-label={t('product_movement.page_size')} value={size} onChange={(e) => changeTo(() => setSize(Number(e.target.value)))}>
            {[25, 50, 100, 200].map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
          <Button type="button" text icon="pi pi-angle-double-left" aria-label={t('product_movement.first_page')} disabled={paged.page <= 1} onClick={() => setPage(1)} />
          <Button type="button" text icon="pi pi-angle-left" aria-label={t('product_movement.previous_page')} disabled={paged.page <= 1} onClick={() => setPage(paged.page - 1)} />
          <span>
            {paged.page} / {paged.pages}
          </span>
          <Button type="button" text icon="pi pi-angle-right" aria-label={t('product_movement.next_page')} disabled={paged.page >= paged.pages} onClick={() => setPage(paged.page + 1)} />
          <Button type="button" text icon="pi pi-angle-double-right" aria-label={t('product_movement.last_page')} disabled={paged.page >= paged.pages} onClick={() => setPage(paged.pages)} />
        </div>
      </>
    );
  }

  const count = activeFilters(filter);
  return (
    <ReportFrame title="product_movement.title" icon="pi pi-box" testId="product-report" filters={<PeriodBar state={period} />}>
      <div className="kv-report-toolbar">
        <span className="p-input-icon-right">
          <InputText placeholder={t('report.search')} aria-label={t('report.search')} value={search} onChange={(e) => changeTo(() => setSearch(e.target.value))} />
          {search && <Button type="button" text icon="pi pi-times" aria-label={t('report.clear')} onClick={() => changeTo(() => setSearch(''))} />}
        </span>
        <Button type="button" size="small" outlined={count === 0} icon="pi pi-filter" label={t('report.filters')} badge={count ? String(count) : undefined} onClick={(e) => filterMenu.current?.toggle(e)} />
        <OverlayPanel ref={filterMenu}>
          <div className="kv-filter-menu" data-testid="product-filter-menu">
            <h4>{t('product_movement.movement_type')}</h4>
            {MOVEMENT_KINDS.map((k) => (
              <label key={k} className="kv-inline">
                <input type="checkbox" checked={kinds.has(k)} onChange={() => toggleKind(k)} />
                {t(`product_movement.kind.${k}`)}
              </label>
            ))}
            <h4>{t('product_movement.category')}</h4>
            {categories.map((c) => (
              <label key={c.id} className="kv-inline">
                <input type="radio" name="product-category" checked={groupId === c.id} onClick={() => changeTo(() => setGroupId(groupId === c.id ? null : c.id))} readOnly />
                {c.name}
              </label>
            ))}
            {(kinds.size > 0 || groupId) && (
              <Button
                type="button"
                text
                size="small"
                label={t('product_movement.reset_filters')}
                onClick={() =>
                  changeTo(() => {
                    setKinds(new Set());
                    setGroupId(null);
                  })
                }
              />
            )}
          </div>
        </OverlayPanel>
        <select aria-label={t('product_movement.view')} value={view} onChange={(e) => setView(e.target.value as View)}>
          <option value="qty">{t('product_movement.view_qty')}</option>
          <option value="sum">{t('product_movement.view_sum')}</option>
          <option value="both">{t('product_movement.view_both')}</option>
        </select>
        <select aria-label={t('product_movement.grouping')} value={grouping} onChange={(e) => changeTo(() => setGrouping(e.target.value as Grouping))}>
          <option value="products">{t('product_movement.grouping_products')}</option>
          <option value="sections">{t('product_movement.grouping_sections')}</option>
          <option value="categories">{t('product_movement.grouping_categories')}</option>
        </select>
        <Button type="button" size="small" text icon={`pi pi-refresh${loading ? ' pi-spin' : ''}`} aria-label={t('report.refresh')} disabled={loading || !period.period} onClick={() => period.period && load(period.period)} />
        <ExportPrintPair
          formats={['xlsx', 'csv', 'json', 'pdf', 'docx']}
          onExport={onExport}
          onPrint={onPrint}
          exportDisabled={loading || shown.length === 0}
          printDisabled={loading || shown.length === 0}
          loading={exporting.busy}
        />
      </div>
      <ExportProgressBar run={exporting} />
      {report && (
        <div className="kv-report-line">
          <span>
            {t('report.period')}: {periodLine}
          </span>
          <span className="kv-badge" data-testid="product-count">
            {filtered ? `${shown.length} / ${base.length}` : shown.length} {t('product_movement.products')}
          </span>
        </div>
      )}
      {loading && !report ? (
        <div className="kv-card">
          <i className="pi pi-spin pi-spinner" /> {t('loading')}
        </div>
      ) : error ? (
        <p className="kv-negative">{error}</p>
      ) : report && shown.length === 0 ? (
        search.trim() ? (
          <p className="kv-muted">
            {t('product_movement.nothing_found')} «{search.trim()}»{' '}
            <Button type="button" text size="small" label={t('movements.reset_search')} onClick={() => changeTo(() => setSearch(''))} />
          </p>
        ) : (
          <p className="kv-muted">{t('product_movement.no_movement')}</p>
        )
      ) : (
        report && <div className="kv-table-scroll">{body}</div>
      )}
      {history && <History row={history} period={period.period} onClose={() => setHistory(null)} />}
    </ReportFrame>
  );
}
