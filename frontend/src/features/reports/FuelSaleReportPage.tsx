// Fuel dispensed: the fuelling lines of the period, paged by the core, with their totals,
// filters, export and print.
import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';
import type { FuelingOrderColumn, FuelingOrderFilter, ItemTotals, OrderItemEntity } from '@/api/records';
import { Pagination } from '@/components/Pagination';
import { showErrorToast } from '@/app/toast';
import { exportData, printData, type ExportColumn, type ExportFormat } from '@/lib/export';
import { formatFixed, formatListDate } from '@/lib/format';
import { useFuelSaleStore } from '@/features/reports/store';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, loadProgress, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { loadInPages } from '@/features/reports/pagedLoad';
import { nozzleLabel, useNozzles } from '@/features/reports/ui/useNozzles';
import { usePeriod } from '@/features/reports/period/usePeriod';
import { numberOf, periodText } from '@/features/reports/reportFormat';
import { EMPTY_FORM, filtersOf, isEmptyFilter, type Form } from '@/features/reports/fuelSaleFilters';
import { FuelSaleFilterDialog } from '@/features/reports/FuelSaleFilterDialog';

const PAGE = 25;
const fixed2 = (v: unknown) => formatFixed(numberOf(v), 2);

type Sort = { field: FuelingOrderColumn; order: 'Asc' | 'Desc' };
const START_SORT: Sort = { field: 'DCreated', order: 'Desc' };

export function FuelSaleReportPage() {
  const { t } = useTranslation();
  const nozzles = useNozzles();
  const byNozzle = useMemo(() => new Map(nozzles.map((n) => [n.nozzleId, n])), [nozzles]);
  const [rows, setRows] = useState<OrderItemEntity[]>([]);
  const [meta, setMeta] = useState<ItemTotals | null>(null);
  const [count, setCount] = useState(0);
  const [page, setPage] = useState(1);
  const [sort, setSort] = useState<Sort>(START_SORT);
  const [form, setForm] = useState<Form>(EMPTY_FORM);
  const [filters, setFilters] = useState<FuelingOrderFilter>({});
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  const exporting = useExportRun();

  const request = useCallback(
    (f: FuelingOrderFilter, p: number, s: Sort, rowsPerPage = PAGE) => ({
      first: (p - 1) * rowsPerPage,
      rows: rowsPerPage,
      page: p,
      sort_field: s.field,
      sort_order: s.order,
      filters: f,
    }),
    [],
  );
  const load = useCallback(
    (f: FuelingOrderFilter, p: number, s: Sort) => {
      const mine = ++seq.current;
      setLoading(true);
      useFuelSaleStore.getState()
        .getFuelingOrderItems(request(f, p, s))
        .then((reply) => {
          if (mine !== seq.current) return;
          setRows(reply?.items ?? []);
          setMeta(reply?.meta ?? null);
          setCount(reply?.count ?? 0);
        })
        .catch((e: unknown) => mine === seq.current && showErrorToast(e instanceof Error ? e.message : String(e)))
        .finally(() => mine === seq.current && setLoading(false));
    },
    [request],
  );
  // The latest filters and sort for the period callback.
  const state = useRef({ filters, sort });
  state.current = { filters, sort };
  const period = usePeriod({
    onPeriod: (p) => {
      const f = { ...state.current.filters, d_move: [p.from, p.to] as [string, string] };
      setFilters(f);
      setPage(1);
      load(f, 1, state.current.sort);
    },
  });

  const hose = (r: OrderItemEntity, forExport = false) => {
    const id = r.fueling_order?.nozzle_id ?? '';
    const n = byNozzle.get(id);
    if (n && (n.tankName || forExport)) return nozzleLabel(n);
    return forExport ? id : '';
  };
  const nameOf = (r: OrderItemEntity) => r.product?.name || r.fueling_order?.title || '—';
  // A charger's line is energy: its figure carries kWh, a pump's litres.
  const unitOf = (r: OrderItemEntity) => t(r.product?.product_type === 'Electricity' ? 'common.kwh' : 'common.liters');
  const columns = (): ExportColumn<OrderItemEntity>[] => [
    { key: 'product.name', header: t('fuel_sale.name'), formatter: (_v, r) => nameOf(r) },
    { key: 'fueling_order.volume', header: t('fuel_sale.volume'), dataType: 'number', align: 'right', formatter: (v) => fixed2(v) },
    { key: 'fueling_order.amount', header: t('fuel_sale.amount'), dataType: 'currency', align: 'right', formatter: (v) => fixed2(v) },
    { key: 'fueling_order.d_move', header: t('fuel_sale.end_time'), formatter: (v) => formatListDate(v) },
    { key: 'fueling_order.nozzle_id', header: t('fuel_sale.nozzle'), formatter: (_v, r) => hose(r, true) },
  ];
  const description = () => ({ filename: 'fuel_sales', title: t('menu.report.fuel_sale'), orientation: 'landscape' as const, columns: columns(), metadata: { [t('report.period')]: periodText(period.period) } });
  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      const all = count > rows.length ? await loadInPages(count, (p, r) => useFuelSaleStore.getState().getFuelingOrderItems(request(filters, p, sort, r)), loadProgress(exporting)) : rows;
      if (all.length === 0) {
        nothingTo('export');
        return null;
      }
      return exportData(all, description(), format, { onProgress: exporting.onProgress });
    });
  const onPrint = () =>
    void exporting.print(async () => {
      if (rows.length === 0) return nothingTo('print');
      await printData(rows, description());
    });
  const applyFilters = (f: Form) => {
    setForm(f);
    setFiltersOpen(false);
    const next = filtersOf(f);
    const empty = f === EMPTY_FORM;
    setFilters(next);
    setPage(1);
    if (empty) setSort(START_SORT);
    load(next, 1, empty ? START_SORT : sort);
  };
  const pageCount = Math.max(1, Math.ceil(count / PAGE));
  const sortEnd = () => {
    const s: Sort = { field: 'DMove', order: sort.field === 'DMove' && sort.order === 'Asc' ? 'Desc' : 'Asc' };
    setSort(s);
    load(filters, page, s);
  };

  return (
    <ReportFrame
      title="menu.report.fuel_sale"
      icon="pi pi-car"
      testId="fuel-sale-report"
      filters={<PeriodBar state={period} />}
      actions={
        <>
          <Button type="button" size="small" outlined icon="pi pi-filter" label={`${t('report.filters')}${isEmptyFilter(filtersOf(form)) ? '' : ' !'}`} onClick={() => setFiltersOpen(true)} />
          <ExportPrintPair onExport={onExport} onPrint={onPrint} exportDisabled={loading || count === 0} printDisabled={loading || rows.length === 0} loading={exporting.busy} />
        </>
      }
    >
      <ExportProgressBar run={exporting} />
      <div className="kv-figures" data-testid="fuel-sale-totals">
        <span>
          {t('fuel_sale.count')}: <strong>{count}</strong>
        </span>
        <span>
          {t('fuel_sale.total_volume')}: <strong>
            {fixed2(meta?.totalVolume)}
            {rows.some((r) => r.product?.product_type === 'Electricity') ? '' : ` ${t('common.liters')}`}
          </strong>
        </span>
        <span>
          {t('fuel_sale.total_amount')}: <strong>
            {fixed2(meta?.totalAmount)} {t('currency.sum')}
          </strong>
        </span>
      </div>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table" data-testid="fuel-sale-table">
          <thead>
            <tr>
              <th>{t('fuel_sale.name')}</th>
              <th>{t('fuel_sale.volume')}</th>
              <th>{t('fuel_sale.amount')}</th>
              <th>
                <button type="button" className="kv-report-sort" onClick={sortEnd}>
                  {t('fuel_sale.end_time')} {sort.field === 'DMove' ? (sort.order === 'Asc' ? '▲' : '▼') : ''}
                </button>
              </th>
              <th>{t('fuel_sale.nozzle')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => (
              <tr key={r.id ?? i}>
                <td>
                  <div>{nameOf(r)}</div>
                  {r.product?.short_name && <small className="kv-muted">{r.product.short_name}</small>}
                </td>
                <td className="kv-num" data-testid="fuel-sale-volume">
                  {fixed2(r.fueling_order?.volume)} {unitOf(r)}
                </td>
                <td className="kv-num">
                  {fixed2(r.fueling_order?.amount)} {t('currency.sum')}
                </td>
                <td>{formatListDate(r.fueling_order?.d_move)}</td>
                <td>{hose(r)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {rows.length === 0 && !loading && <p className="kv-muted">{t('message.no_data')}</p>}
      <Pagination
        pageIndex={page - 1}
        pageCount={pageCount}
        totalCount={count}
        canPreviousPage={page > 1}
        canNextPage={page < pageCount}
        onPreviousPage={() => {
          setPage(page - 1);
          load(filters, page - 1, sort);
        }}
        onNextPage={() => {
          setPage(page + 1);
          load(filters, page + 1, sort);
        }}
        onGoToPage={(i) => {
          setPage(i + 1);
          load(filters, i + 1, sort);
        }}
      />
      <FuelSaleFilterDialog open={filtersOpen} value={form} nozzles={nozzles} onApply={applyFilters} onClose={() => setFiltersOpen(false)} />
    </ReportFrame>
  );
}
