// Documents and lines: the period's breakdown by order type, its order lines and its orders,
// with filters, files and a printed page.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import '@/kit-theme/kit-overlay.css';
import type { GroupEntity, OrderColumn, OrderEntity, OrderFilter, OrderType, ProductEntity } from '@/api/records';
import { OrderTypeValues } from '@/api/records';
import { Pagination } from '@/components/Pagination';
import { useMovementsReportStore } from '@/features/reports/store';
import { ClientSelect, useClients } from '@/features/orders/ClientChoice';
import { printData, saveExport, todayStamp, type ExportFormat } from '@/lib/export';
import { formatListDate } from '@/lib/format';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, loadProgress, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { loadInPages } from '@/features/reports/pagedLoad';
import { EMPTY_DATE_FILTER, ShiftOrRange, dateFilterRange, type DateFilterValue } from '@/features/reports/ui/ShiftOrRange';
import { usePeriod } from '@/features/reports/period/usePeriod';
import { samePeriod, type Period } from '@/features/reports/period/periodModel';
import { movementRequest, useMovementStore } from '@/features/reports/movementStore';
import { TypeBreakdown } from '@/features/reports/TypeBreakdown';
import { LinesTab, OrderLinesPanel } from '@/features/reports/OrderLines';
import { useOrderView } from '@/features/reports/useLines';
import {
  documentCells, documentColumns, documentHead, documentRecords, documentTotals, documentsPrintHtml, lineRecordColumns, lineRecords, orderDiscount,
  summaryPairs, type DocumentRecord, type LineRecord,
} from '@/features/reports/movementsExport';
import { isOutgoing, money, numberOf, orderNo, periodText } from '@/features/reports/reportFormat';

const DOC_TYPES = ['Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Income', 'Outcome', 'Returns'];
const docTypeLabel = (t: (k: string) => string, type: string) => (DOC_TYPES.includes(type) ? t(`movements.doc_type.${type}`) : type);

interface Filters {
  search: string;
  date: DateFilterValue;
  orderType: OrderType | '';
  productId: string;
  groupId: string;
  clientId: string;
  company: string;
  id: string;
}
const EMPTY_FILTERS: Filters = { search: '', date: EMPTY_DATE_FILTER, orderType: '', productId: '', groupId: '', clientId: '', company: '', id: '' };

function activeCount(f: Filters): number {
  return [f.search, dateFilterRange(f.date), f.orderType, f.productId, f.groupId, f.clientId, f.company, f.id].filter(Boolean).length;
}

/** The orders of the page that the product and group filters keep. */
function byProduct(orders: readonly OrderEntity[], f: Filters, products: readonly ProductEntity[]): OrderEntity[] {
  if (!f.productId && !f.groupId) return [...orders];
  const inGroup = new Set(products.filter((p) => p.group?.id === f.groupId).map((p) => p.id));
  return orders.filter((o) =>
    o.items.some((i) => {
      const id = i.product?.id;
      if (f.productId && id !== f.productId) return false;
      if (f.groupId && !(i.product?.group?.id === f.groupId || inGroup.has(id))) return false;
      return true;
    }),
  );
}

function FiltersDialog({ open, value, products, groups, onApply, onClose }: { open: boolean; value: Filters; products: ProductEntity[]; groups: GroupEntity[]; onApply: (f: Filters) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState(value);
  const clients = useClients(open);
  return (
    <Dialog visible={open} onHide={onClose} onShow={() => setForm(value)} modal header={t('report.filters')} className="kv-filter-dialog">
      <label className="kv-field">
        <span>{t('report.search')}</span>
        <InputText placeholder={t('movements.search_orders')} aria-label={t('report.search')} value={form.search} onChange={(e) => setForm({ ...form, search: e.target.value })} />
      </label>
      <ShiftOrRange value={form.date} onChange={(date) => setForm({ ...form, date })} />
      <label className="kv-field">
        <span>{t('movements.order_type')}</span>
        <select aria-label={t('movements.order_type')} value={form.orderType} onChange={(e) => setForm({ ...form, orderType: e.target.value as OrderType | '' })}>
          <option value="">{t('common.all')}</option>
          {OrderTypeValues.map((v) => (
            <option key={v} value={v}>
              {docTypeLabel(t, v)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('movements.product')}</span>
        <select aria-label={t('movements.product')} value={form.productId} onChange={(e) => setForm({ ...form, productId: e.target.value })}>
          <option value="">{t('common.all')}</option>
          {products.map((p) => (
            <option key={p.id} value={p.id ?? ''}>
              {p.name}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('movements.product_group')}</span>
        <select aria-label={t('movements.product_group')} value={form.groupId} onChange={(e) => setForm({ ...form, groupId: e.target.value })}>
          <option value="">{t('common.all')}</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id ?? ''}>
              {g.name}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('movements.client')}</span>
        <ClientSelect clients={clients} value={form.clientId} onChange={(clientId) => setForm({ ...form, clientId })} />
      </label>
      <label className="kv-field">
        <span>{t('order.company')}</span>
        <InputText aria-label={t('order.company')} value={form.company} onChange={(e) => setForm({ ...form, company: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('order.order_id')}</span>
        <InputText aria-label={t('order.order_id')} value={form.id} onChange={(e) => setForm({ ...form, id: e.target.value })} />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" text label={t('report.clear_filters')} onClick={() => onApply(EMPTY_FILTERS)} />
        <Button type="button" label={t('report.apply')} onClick={() => onApply(form)} />
      </div>
    </Dialog>
  );
}

const SORTS: [string, OrderColumn][] = [
  ['movements.number', 'Id'],
  ['movements.client', 'DCreated'],
  ['movements.created', 'DCreated'],
  ['movements.moved', 'DMove'],
  ['movements.sum', 'Summ'],
  ['movements.tax', 'Tax'],
];

function DocumentsTab({ filters, products, exporting, periodLine }: { filters: Filters; products: ProductEntity[]; exporting: ReturnType<typeof useExportRun>; periodLine: string }) {
  const { t } = useTranslation();
  const { items, count, query, load, loading } = useMovementStore();
  const view = useOrderView();
  const [sortKey, setSortKey] = useState<string | null>(null);
  const shown = useMemo(() => byProduct(items, filters, products), [items, filters, products]);
  const pageCount = Math.max(1, Math.ceil(count / query.rows));
  const sortBy = (key: string, field: OrderColumn) => {
    const order = sortKey === key && query.sortOrder === 'Asc' ? 'Desc' : 'Asc';
    setSortKey(key);
    void load({ sortField: field, sortOrder: order, page: 1 });
  };
  return (
    <section data-testid="documents-tab">
      <ExportProgressBar run={exporting} />
      <p className="kv-muted">{periodLine}</p>
      <table className="kv-table kv-report-table" data-testid="documents-table">
        <thead>
          <tr>
            {(['movements.number', 'movements.type', 'movements.client', 'movements.created', 'movements.moved', 'movements.sum', 'movements.discount', 'movements.tax', 'movements.lines'] as const).map((k) => {
              const field = SORTS.find(([key]) => key === k)?.[1];
              return (
                <th key={k}>
                  {field ? (
                    <button type="button" className="kv-sort" onClick={() => sortBy(k, field)}>
                      {t(k)}
                      {sortKey === k ? (query.sortOrder === 'Asc' ? ' ▲' : ' ▼') : ''}
                    </button>
                  ) : (
                    t(k)
                  )}
                </th>
              );
            })}
            <th />
          </tr>
        </thead>
        <tbody>
          {shown.map((o) => {
            const out = isOutgoing(o.order_type);
            const discount = orderDiscount(o);
            return (
              <tr key={o.id}>
                <td>{orderNo(o.id)}</td>
                <td>
                  <span className="kv-badge">{docTypeLabel(t, o.order_type)}</span>
                </td>
                <td>
                  {o.client ? (
                    <>
                      <div>{o.client.name}</div>
                      {o.client.name_short && <small className="kv-muted">{o.client.name_short}</small>}
                    </>
                  ) : (
                    t('order.no_client')
                  )}
                </td>
                <td>{formatListDate(o.d_created)}</td>
                <td>{formatListDate(o.d_move)}</td>
                <td className={`kv-num ${out ? 'kv-negative' : 'kv-positive-green'}`} title={out ? 'Outgoing' : 'Incoming'}>
                  {out ? '↓ −' : '↑ '}
                  {money(Math.abs(numberOf(o.summ)))}
                </td>
                <td className="kv-num">{discount === 0 ? '—' : money(discount)}</td>
                <td className="kv-num">
                  {money(numberOf(o.tax))} {t('currency.sum')}
                </td>
                <td className="kv-num" title={t('movements.items_count', { count: o.items.length })}>
                  {o.items.length}
                </td>
                <td>{o.d_move && o.id && <Button type="button" size="small" text icon="pi pi-print" label={t('order.print_cheque')} onClick={() => void view.open(o.id ?? '')} />}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {shown.length === 0 && !loading && <p className="kv-muted">{t('message.no_data')}</p>}
      <Pagination
        pageIndex={query.page - 1}
        pageCount={pageCount}
        totalCount={count}
        canPreviousPage={query.page > 1}
        canNextPage={query.page < pageCount}
        onPreviousPage={() => void load({ page: query.page - 1 })}
        onNextPage={() => void load({ page: query.page + 1 })}
        onGoToPage={(i) => void load({ page: i + 1 })}
        pageSize={query.rows}
        onPageSizeChange={(rows) => void load({ rows, page: 1 })}
      />
      {view.dialog}
    </section>
  );
}

export function MovementsReportPage() {
  const { t } = useTranslation();
  const { report, items, count, query, load, loading } = useMovementStore();
  const [products, setProducts] = useState<ProductEntity[]>([]);
  const [groups, setGroups] = useState<GroupEntity[]>([]);
  const [tab, setTab] = useState<'lines' | 'documents'>('lines');
  const [filters, setFilters] = useState<Filters>(EMPTY_FILTERS);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [panel, setPanel] = useState<{ type: string; label: string } | null>(null);
  const exporting = useExportRun();
  const filtersRef = useRef(filters);
  filtersRef.current = filters;

  const reload = useCallback(
    (p: Period) => {
      const rest = useMovementStore.getState().query.filters;
      void load({ page: 1, filters: { ...rest, d_move: [p.from, p.to] } });
      useMovementsReportStore.getState().getProducts().then((list) => setProducts(list ?? [])).catch((e: unknown) => console.error('[Reports] products', e));
    },
    [load],
  );
  const period = usePeriod({ onPeriod: reload });
  useEffect(() => {
    useMovementsReportStore.getState().getGroups().then((g) => setGroups(g ?? [])).catch(() => undefined);
  }, []);

  const dMove = query.filters.d_move;
  const [from, to] = dMove ?? [null, null];
  const reportPeriod = useMemo<Period | null>(() => (from && to ? { from, to } : null), [from, to]);
  const periodLine = reportPeriod ? periodText(reportPeriod) : t('movements.all_time');

  const apply = (f: Filters) => {
    setFilters(f);
    setFiltersOpen(false);
    const range = dateFilterRange(f.date);
    const next: OrderFilter = {
      id: f.id.trim() || null,
      order_type: f.orderType || null,
      client_id: f.clientId || null,
      company: f.company.trim() || null,
      d_move: range ? [range.from, range.to] : period.period ? [period.period.from, period.period.to] : null,
    };
    void load({ page: 1, filters: next });
    if (range && !samePeriod(range, period.period)) period.setPeriod(range);
  };

  /** Every order of the report as the files need it (loaded page by page when the page holds
   *  fewer), kept by the product and group filters. */
  const allDocuments = async (): Promise<{ docs: DocumentRecord[]; lines: LineRecord[] }> => {
    const keep = (orders: OrderEntity[]) => {
      const kept = byProduct(orders, filtersRef.current, products);
      return [{ docs: documentRecords(kept), lines: lineRecords(kept) }];
    };
    const parts =
      count > items.length
        ? await loadInPages(count, (page, rows) => useMovementsReportStore.getState().getMovementReport(movementRequest({ ...query, page, rows })), loadProgress(exporting), undefined, keep)
        : keep(items);
    return { docs: parts.flatMap((p) => p.docs), lines: parts.flatMap((p) => p.lines) };
  };

  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      const { docs, lines } = await allDocuments();
      if (docs.length === 0) {
        nothingTo('export');
        return null;
      }
      const x = documentTotals(docs);
      const generated = `${t('summary.generated')}: ${new Date().toLocaleString('ru-RU')}`;
      const title = t('menu.report.product_movements');
      const base = `movement_report_${todayStamp()}`;
      if (format === 'pdf') {
        const pdf = await import('@/lib/export/pdf');
        const doc = pdf.newPdf(await pdf.loadPdfFonts(), 'landscape');
        const y = pdf.pdfHeading(doc, title, { [t('report.period')]: periodLine, [t('summary.generated')]: new Date().toLocaleString('ru-RU') });
        const after = pdf.pdfTable(doc, [t('movements.summary'), ''], summaryPairs(x, money), y);
        pdf.pdfTable(doc, documentHead(), docs.map((d) => documentCells(d, money)), after + 6, [], [t('report.total'), '', '', '', money(x.sum), money(x.tax), money(x.withTax)]);
        return saveExport(new Uint8Array(doc.output('arraybuffer')), `${base}.pdf`, 'pdf');
      }
      if (format === 'docx' || format === 'doc') {
        const w = await import('@/lib/export/docx');
        const bytes = await w.docxBytes(
          [
            w.docxTitle(title),
            w.docxParagraph(periodLine),
            w.docxParagraph(generated, 200),
            w.docxParagraph(t('movements.summary'), 100, true),
            ...summaryPairs(x, money).map(([l, v]) => w.docxParagraph(`${l}: ${v}`)),
            w.docxParagraph('', 200),
            w.docxParagraph(t('movements.detailed_info'), 100, true),
            w.docxTable(documentHead(), [...docs.map((d) => documentCells(d, money)), [t('report.total'), '', '', '', money(x.sum), money(x.tax), money(x.withTax)]]),
          ],
          'landscape',
        );
        return saveExport(bytes, `${base}.docx`, 'docx');
      }
      const xl = await import('@/lib/export/xlsx');
      const wb = xl.newWorkbook();
      xl.addRowsSheet(wb, t('movements.summary'), [[title], [periodLine], [generated], [], ...summaryPairs(x, money)], [35, 30], new Set([0]));
      const progress = (done: number) => exporting.onProgress({ step: 'rows', done, total: docs.length + lines.length });
      const documents = await xl.addTableSheet(wb, t('movements.documents'), docs, documentColumns(), progress);
      documents.addRow([t('report.total'), '', '', '', x.sum, x.discount, x.tax, x.withTax]).font = { bold: true };
      await xl.addTableSheet(wb, t('movements.positions'), lines, lineRecordColumns(), (done) => progress(docs.length + done));
      return saveExport(await xl.workbookBytes(wb), `${base}.xlsx`, 'xlsx');
    });
  const onPrint = () =>
    void exporting.print(async () => {
      const orders = byProduct(items, filters, products);
      if (orders.length === 0) return nothingTo('print');
      await printData([], { filename: 'movement_report', title: t('menu.report.product_movements'), orientation: 'landscape', columns: [], customHTML: documentsPrintHtml(orders, periodLine) });
    });

  const active = activeCount(filters);
  return (
    <ReportFrame
      title="menu.report.product_movements"
      icon="pi pi-list"
      testId="movements-report"
      filters={<PeriodBar state={period} />}
      actions={
        <>
          <Button type="button" size="small" outlined icon="pi pi-filter" label={t('report.filters')} badge={active ? String(active) : undefined} onClick={() => setFiltersOpen(true)} />
          {tab === 'documents' && <ExportPrintPair onExport={onExport} onPrint={onPrint} exportDisabled={loading || count === 0} printDisabled={loading || items.length === 0} loading={exporting.busy} />}
        </>
      }
    >
      <TypeBreakdown report={report} onDetails={(type, label) => setPanel({ type, label })} />
      <div className="kv-segmented" role="tablist">
        <Button type="button" size="small" role="tab" aria-selected={tab === 'lines'} outlined={tab !== 'lines'} label={t('movements.positions')} onClick={() => setTab('lines')} />
        <Button type="button" size="small" role="tab" aria-selected={tab === 'documents'} outlined={tab !== 'documents'} label={t('movements.documents')} onClick={() => setTab('documents')} />
      </div>
      {tab === 'lines' ? <LinesTab period={reportPeriod} /> : <DocumentsTab filters={filters} products={products} exporting={exporting} periodLine={periodLine} />}
      <FiltersDialog open={filtersOpen} value={filters} products={products} groups={groups} onApply={apply} onClose={() => setFiltersOpen(false)} />
      <OrderLinesPanel open={panel !== null} onClose={() => setPanel(null)} orderType={panel?.type ?? null} label={panel?.label ?? ''} period={reportPeriod} />
    </ReportFrame>
  );
}

