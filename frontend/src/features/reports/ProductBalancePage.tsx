// The product turnover report: per product its opening balance, movements and closing balance
// for a period (all computed by the core), filtered, grouped, totalled and paged here, with each
// product's movement history, exports and a printed page.
import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { OverlayPanel } from 'primereact/overlaypanel';
import '@/kit-theme/kit-overlay.css';
import type { OrderItemDetailRow, ProductMovementReport, ProductMovementRow } from '@/api/records';
import { useProductBalanceStore } from '@/features/reports/store';
import { exportData, printData, saveExport, exportFileName, type ExportColumn, type ExportFormat } from '@/lib/export';
import { formatListDate } from '@/lib/format';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { MOVEMENT_KINDS, activeFilters, baseRows, byCategory, categoriesOf, pageOf, shownRows, totalsOf, type MovementKind } from '@/features/reports/productReportModel';
import { money, qty2 } from '@/features/reports/reportFormat';
import { dash, Change, FigureCells, HeadCells, TotalRow, num, productColumns, detailColumns, type View, type Grouping, type CategoryRow } from '@/features/reports/ProductBalanceCells';
import { History } from '@/features/reports/ProductHistory';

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
