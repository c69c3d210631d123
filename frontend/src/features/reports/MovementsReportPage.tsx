// Documents and lines: the period's breakdown by order type, its order lines and its orders,
// with filters, files and a printed page.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';
import type { GroupEntity, OrderEntity, OrderFilter, ProductEntity } from '@/api/records';
import { useMovementsReportStore } from '@/features/reports/store';
import { printData, saveExport, todayStamp, type ExportFormat } from '@/lib/export';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { loadProgress, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { walkOrderPages } from '@/features/reports/pagedLoad';
import { dateFilterRange } from '@/features/reports/ui/ShiftOrRange';
import { usePeriod } from '@/features/reports/period/usePeriod';
import { samePeriod, type Period } from '@/features/reports/period/periodModel';
import { movementRequest, useMovementStore } from '@/features/reports/movementStore';
import { TypeBreakdown } from '@/features/reports/TypeBreakdown';
import { LinesTab, OrderLinesPanel } from '@/features/reports/OrderLines';
import { DocumentsTab } from '@/features/reports/DocumentsTab';
import { MovementsFiltersDialog } from '@/features/reports/MovementsFiltersDialog';
import { EMPTY_FILTERS, activeCount, byProduct, type Filters } from '@/features/reports/movementsFilters';
import {
  addDocuments, documentCells, documentColumns, documentHead, documentRecords, documentTotals, documentsPrintHtml, lineRecordColumns, lineRecords,
  noDocuments, summaryPairs, type DocumentRecord, type LineRecord,
} from '@/features/reports/movementsExport';
import { money, periodText } from '@/features/reports/reportFormat';
import { formatDateTime } from '@/lib/format';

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
   *  fewer; see walkOrderPages), kept by the product and group filters, handed over a page at a
   *  time (each awaited before the next page is loaded); the loading's progress is shown unless
   *  `quiet`. Orders created after `createdUpTo` are left out. Answers the latest creation time
   *  seen. */
  const eachDocumentsPage = async (
    each: (docs: DocumentRecord[], lines: LineRecord[]) => void | Promise<void>,
    quiet = false,
    createdUpTo: number | null = null,
  ): Promise<number | null> => {
    const keep = async (orders: OrderEntity[]) => {
      const kept = byProduct(orders, filtersRef.current, products);
      await each(documentRecords(kept), lineRecords(kept));
    };
    if (count <= items.length) {
      await keep(items);
      return null;
    }
    return walkOrderPages((page, rows) => useMovementsReportStore.getState().getMovementReport(movementRequest({ ...query, page, rows })), keep, count, {
      onProgress: quiet ? undefined : loadProgress(exporting),
      createdUpTo,
    });
  };

  /** The PDF of the documents, written in two walks over the period's orders: the first takes
   *  what the file needs before its first row (the count and totals of the summary and the foot,
   *  the rows that set the column widths), the second lays the rows out page by page; neither
   *  holds more than a page of orders. The second walk leaves out the orders created after the
   *  latest the first one saw (sales closed meanwhile in a period that reaches now), so both
   *  hand over the same rows; should an order still go or change between them (an order edited
   *  meanwhile), the table would no longer be the rows measured: the second walk finds that out
   *  (RowsChangedError) and the file is begun again, up to three times. */
  const pdfExport = async (title: string, base: string) => {
    const pdf = await import('@/lib/export/pdf');
    const fonts = await pdf.loadPdfFonts();
    const head = documentHead();
    const cells = (docs: DocumentRecord[]) => docs.map((d) => documentCells(d, money));
    for (let attempt = 1; ; attempt++) {
      const doc = pdf.newPdf(fonts, 'landscape');
      const measure = new pdf.TableMeasure(doc, head);
      const x = noDocuments();
      const latest = await eachDocumentsPage((docs) => {
        addDocuments(x, docs);
        measure.add(cells(docs));
      });
      if (x.count === 0) {
        nothingTo('export');
        return null;
      }
      const y = pdf.pdfHeading(doc, title, { [t('report.period')]: periodLine, [t('summary.generated')]: formatDateTime(new Date()) });
      const after = pdf.pdfTable(doc, [t('movements.summary'), ''], summaryPairs(x, money), y);
      const foot = [t('report.total'), '', '', '', money(x.sum), money(x.tax), money(x.withTax)];
      try {
        // The documents' table is laid out page by page as the orders come again, its progress shown.
        const rows = async (each: (rows: string[][]) => void | Promise<void>) => {
          await eachDocumentsPage((docs) => each(cells(docs)), true, latest);
        };
        await pdf.pdfLongTable(doc, head, { measure, rows }, after + 6, [], foot, (done, total) => exporting.onProgress({ step: 'rows', done, total }));
      } catch (e) {
        if (e instanceof pdf.RowsChangedError && attempt < 3) continue;
        throw e;
      }
      exporting.onProgress({ step: 'file', done: x.count, total: x.count });
      return saveExport(pdf.pdfBytes(doc), `${base}.pdf`, 'pdf');
    }
  };

  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      const generated = `${t('summary.generated')}: ${formatDateTime(new Date())}`;
      const title = t('menu.report.product_movements');
      const base = `movement_report_${todayStamp()}`;
      if (format !== 'pdf' && format !== 'docx' && format !== 'doc') {
        // The workbook takes each page of orders into its sheets as it comes; the summary sheet,
        // first in the file, is written once every total is known.
        const xl = await import('@/lib/export/xlsx');
        const wb = xl.newWorkbook();
        const summary = xl.reserveSheet(wb, t('movements.summary'));
        const documents = xl.startTableSheet(wb, t('movements.documents'), documentColumns());
        const positions = xl.startTableSheet(wb, t('movements.positions'), lineRecordColumns());
        const x = noDocuments();
        await eachDocumentsPage((docs, lines) => {
          documents.add(docs);
          positions.add(lines);
          addDocuments(x, docs);
        });
        if (x.count === 0) {
          nothingTo('export');
          return null;
        }
        documents.sheet.addRow([t('report.total'), '', '', '', x.sum, x.discount, x.tax, x.withTax]).font = { bold: true };
        xl.fillRowsSheet(summary, [[title], [periodLine], [generated], [], ...summaryPairs(x, money)], [35, 30], new Set([0]));
        exporting.onProgress({ step: 'file', done: x.count, total: x.count });
        return saveExport(await xl.workbookBytes(wb), `${base}.xlsx`, 'xlsx');
      }
      if (format === 'pdf') return pdfExport(title, base);
      const docs: DocumentRecord[] = [];
      await eachDocumentsPage((page) => {
        for (const d of page) docs.push(d);
      });
      if (docs.length === 0) {
        nothingTo('export');
        return null;
      }
      const x = documentTotals(docs);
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
      <MovementsFiltersDialog open={filtersOpen} value={filters} products={products} groups={groups} onApply={apply} onClose={() => setFiltersOpen(false)} />
      <OrderLinesPanel open={panel !== null} onClose={() => setPanel(null)} orderType={panel?.type ?? null} label={panel?.label ?? ''} period={reportPeriod} />
    </ReportFrame>
  );
}

