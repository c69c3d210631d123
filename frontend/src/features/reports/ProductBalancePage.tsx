// The product turnover report: per product its opening balance, movements and closing balance
// for a period (all computed by the core), filtered, grouped, totalled and paged here, with each
// product's movement history, exports and a printed page.
import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { OverlayPanel } from 'primereact/overlaypanel';
import '@/kit-theme/kit-overlay.css';
import type { ProductMovementReport, ProductMovementRow } from '@/api/records';
import { useProductBalanceStore } from '@/features/reports/store';
import type { ExportFormat } from '@/lib/export';
import { formatListDate } from '@/lib/format';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { activeFilters, baseRows, byCategory, categoriesOf, pageOf, shownRows, totalsOf, type MovementKind } from '@/features/reports/productReportModel';
import type { View, Grouping, CategoryRow } from '@/features/reports/ProductBalanceCells';
import { History } from '@/features/reports/ProductHistory';
import { CategoryTable, ProductsTable, SectionsTable } from '@/features/reports/ProductBalanceTables';
import { ProductBalanceFilterMenu } from '@/features/reports/ProductBalanceFilterMenu';
import { exportProductBalance, printProductBalance } from '@/features/reports/productBalanceExport';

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
      return exportProductBalance(format, { report, grouping, shown, categoryRows, periodLine, onProgress: exporting.onProgress });
    });
  const onPrint = () =>
    void exporting.print(async () => {
      if (shown.length === 0) return nothingTo('print');
      await printProductBalance(shown, periodLine);
    });

  let body: ReactNode;
  if (grouping === 'categories') body = <CategoryTable rows={categoryRows} totals={totals} count={shown.length} />;
  else if (grouping === 'sections') body = <SectionsTable groups={groups} totals={totals} view={view} onOpen={setHistory} />;
  else
    body = (
      <ProductsTable
        paged={paged}
        count={shown.length}
        totals={totals}
        view={view}
        size={size}
        onSize={(next) => changeTo(() => setSize(next))}
        onPage={setPage}
        onOpen={setHistory}
      />
    );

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
          <ProductBalanceFilterMenu
            kinds={kinds}
            groupId={groupId}
            categories={categories}
            onKind={toggleKind}
            onCategory={(id) => changeTo(() => setGroupId(id))}
            onReset={() =>
              changeTo(() => {
                setKinds(new Set());
                setGroupId(null);
              })
            }
          />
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
