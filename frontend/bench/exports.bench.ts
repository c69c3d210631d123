// The documents export's files over 100 000 orders, by hand: `npx vite-node bench/exports.bench.ts`
// (ROWS=n for another count, ROWS=n,m,… for each of them in turn; CASES=pdf-ours,pdf-library for
// some cases only). Each case runs in a process of its own, so its peak resident memory is its
// own:
//   - xlsx: the documents workbook as the screen writes it (the summary sheet, the documents and
//     their lines, fed page by page as the pages of 5 000 come from the core), against the same
//     sheets, rows and styles written by the spreadsheet library itself (a workbook in memory,
//     then its file);
//   - pdf: the documents' PDF as the screen writes it (the pages of 5 000 walked twice: once
//     for the totals and the rows that set the column widths, once to lay the table out page by
//     page; no array of all rows), against the same table drawn by the PDF library in one call
//     from every row.
// Prints each case's time and peak memory, then "ratio <case> = ours/library = x" lines, and
// with several counts how the PDF's peak grows from one to the next.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import type { OrderEntity } from '@/api/records';

const COUNTS = (process.env.ROWS ?? '100000').split(',').map(Number);
const ROWS = COUNTS[0];
const PAGE = 5000;
const CASES = ['xlsx-ours', 'xlsx-library', 'pdf-ours', 'pdf-library'] as const;
type Case = (typeof CASES)[number];

/** One page of orders as the core answers them: a sale of two lines, a client on every third. */
function ordersPage(from: number, count: number): OrderEntity[] {
  const out: OrderEntity[] = [];
  for (let n = from; n < from + count; n++) {
    const at = new Date(Date.UTC(2026, 0, 1) + n * 315000).toISOString();
    out.push({
      id: `copy-${n}-0000-4000-a000-000000000000`,
      order_type: n % 9 === 0 ? 'Returns' : 'Sale',
      d_created: at,
      d_move: at,
      summ: 28000 + (n % 7) * 1000,
      tax: 3000,
      client: n % 3 === 0 ? { name: `ООО "Клиент ${n % 50}"` } : null,
      items: [
        { cost: 24000, count: 2, price: 12000, discount: 0, tax: 2571.43, product: { name: 'Лимонад', group: { name: 'Напитки' }, unit: { short_name: 'шт' } } },
        { cost: 4000 + (n % 7) * 1000, count: 1, price: 4000, discount: n % 5 === 0 ? 100 : 0, tax: 428.57, product: { name: 'Вода', group: { name: 'Напитки' }, unit: { short_name: 'шт' } } },
      ],
    } as unknown as OrderEntity);
  }
  return out;
}

function peakMb(): number {
  const status = readFileSync('/proc/self/status', 'utf8');
  const kb = Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0);
  return Math.round(kb / 1024);
}

function fonts() {
  const read = (file: string) => readFileSync(`/usr/share/fonts/truetype/dejavu/${file}`).toString('base64');
  return { regular: read('DejaVuSans.ttf'), bold: read('DejaVuSans-Bold.ttf') };
}

async function run(which: Case): Promise<{ ms: number; bytes: number }> {
  const m = await import('@/features/reports/movementsExport');
  const { money } = await import('@/features/reports/reportFormat');
  const summaryRows = (x: ReturnType<typeof m.noDocuments>) => [['Документы и позиции'], ['Период'], ['Сформировано'], [], ...m.summaryPairs(x, money)];
  const started = performance.now();
  let bytes = 0;
  if (which === 'xlsx-ours') {
    const xl = await import('@/lib/export/xlsx');
    const wb = xl.newWorkbook();
    const summary = xl.reserveSheet(wb, 'Сводка');
    const documents = xl.startTableSheet(wb, 'Документы', m.documentColumns());
    const positions = xl.startTableSheet(wb, 'Позиции', m.lineRecordColumns());
    const x = m.noDocuments();
    for (let from = 0; from < ROWS; from += PAGE) {
      const orders = ordersPage(from, Math.min(PAGE, ROWS - from));
      const docs = m.documentRecords(orders);
      documents.add(docs);
      positions.add(m.lineRecords(orders));
      m.addDocuments(x, docs);
    }
    documents.sheet.addRow(['Всего', '', '', '', x.sum, x.discount, x.tax, x.withTax]).font = { bold: true };
    xl.fillRowsSheet(summary, summaryRows(x), [35, 30], new Set([0]));
    bytes = (await xl.workbookBytes(wb)).length;
  } else if (which === 'xlsx-library') {
    // The library as a page would call it: every row into the workbook, then the file.
    const ExcelNs = await import('exceljs');
    const Excel = (ExcelNs as unknown as { default?: typeof ExcelNs }).default ?? ExcelNs;
    const { EXCEL_FORMATS, excelValue } = await import('@/lib/export/values');
    const wb = new Excel.Workbook();
    const summary = wb.addWorksheet('Сводка');
    const sheet = <Row,>(name: string, columns: ReturnType<typeof m.documentColumns> | ReturnType<typeof m.lineRecordColumns>) => {
      const ws = wb.addWorksheet(name);
      const head = ws.addRow(columns.map((c) => c.header));
      head.eachCell((cell) => {
        cell.font = { bold: true };
        cell.alignment = { horizontal: 'center', vertical: 'middle', wrapText: true };
        cell.fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFD9E1F2' } };
      });
      columns.forEach((c, i) => (ws.getColumn(i + 1).width = c.width ?? Math.max(c.header.length + 2, 14)));
      return (rows: readonly Row[]) => {
        for (const row of rows) {
          const added = ws.addRow(columns.map((c) => excelValue(c as never, row)));
          columns.forEach((c, i) => {
            const cell = added.getCell(i + 1);
            if (typeof cell.value !== 'string') cell.numFmt = EXCEL_FORMATS[c.dataType ?? 'string'];
            if (c.align) cell.alignment = { horizontal: c.align };
          });
        }
        return ws;
      };
    };
    const documents = sheet('Документы', m.documentColumns());
    const positions = sheet('Позиции', m.lineRecordColumns());
    const x = m.noDocuments();
    let ws = null;
    for (let from = 0; from < ROWS; from += PAGE) {
      const orders = ordersPage(from, Math.min(PAGE, ROWS - from));
      const docs = m.documentRecords(orders);
      ws = documents(docs);
      positions(m.lineRecords(orders));
      m.addDocuments(x, docs);
    }
    ws?.addRow(['Всего', '', '', '', x.sum, x.discount, x.tax, x.withTax]);
    for (const cells of summaryRows(x)) summary.addRow([...cells]);
    bytes = (await wb.xlsx.writeBuffer()).byteLength;
  } else if (which === 'pdf-ours') {
    // As the screen does: the walk over the pages of orders, the first time for the totals and
    // the measure, the second to lay the rows out.
    const pdf = await import('@/lib/export/pdf');
    const doc = pdf.newPdf(fonts(), 'landscape');
    const head = m.documentHead();
    const cells = (docs: ReturnType<typeof m.documentRecords>) => docs.map((d) => m.documentCells(d, money));
    const walk = async (each: (docs: ReturnType<typeof m.documentRecords>) => void | Promise<void>) => {
      for (let from = 0; from < ROWS; from += PAGE) await each(m.documentRecords(ordersPage(from, Math.min(PAGE, ROWS - from))));
    };
    const measure = new pdf.TableMeasure(doc, head);
    const x = m.noDocuments();
    await walk((docs) => {
      m.addDocuments(x, docs);
      measure.add(cells(docs));
    });
    const y = pdf.pdfHeading(doc, 'Документы и позиции', { Период: 'год' });
    const after = pdf.pdfTable(doc, ['Сводка', ''], m.summaryPairs(x, money), y);
    const foot = ['Итого', '', '', '', money(x.sum), money(x.tax), money(x.withTax)];
    let reports = 0;
    await pdf.pdfLongTable(doc, head, { measure, rows: (each) => walk((docs) => each(cells(docs))) }, after + 6, [], foot, () => reports++);
    if (reports < 2) throw new Error('no progress was reported');
    bytes = pdf.pdfBytes(doc).length;
  } else {
    // The library as a page would call it: every row at once into one table, then the file.
    const pdf = await import('@/lib/export/pdf');
    const doc = pdf.newPdf(fonts(), 'landscape');
    const docs: ReturnType<typeof m.documentRecords> = [];
    for (let from = 0; from < ROWS; from += PAGE) for (const d of m.documentRecords(ordersPage(from, Math.min(PAGE, ROWS - from)))) docs.push(d);
    const x = m.documentTotals(docs);
    const y = pdf.pdfHeading(doc, 'Документы и позиции', { Период: 'год' });
    const after = pdf.pdfTable(doc, ['Сводка', ''], m.summaryPairs(x, money), y);
    const foot = ['Итого', '', '', '', money(x.sum), money(x.tax), money(x.withTax)];
    pdf.pdfTable(doc, m.documentHead(), docs.map((d) => m.documentCells(d, money)), after + 6, [], foot);
    bytes = doc.output('arraybuffer').byteLength;
  }
  return { ms: Math.round(performance.now() - started), bytes };
}

const which = process.argv[2] as Case | undefined;
if (which) {
  const { ms, bytes } = await run(which);
  console.log(JSON.stringify({ case: which, ms, peak_mb: peakMb(), file_mb: Math.round(bytes / 1e5) / 10 }));
} else {
  const only = process.env.CASES?.split(',') ?? [...CASES];
  const peaks: Record<string, number[]> = {};
  for (const rows of COUNTS) {
    const results: Record<string, { ms: number; peak_mb: number }> = {};
    for (const c of CASES.filter((x) => only.includes(x))) {
      let line: string;
      try {
        const out = execFileSync('npx', ['vite-node', new URL(import.meta.url).pathname, c], { encoding: 'utf8', maxBuffer: 1 << 24, env: { ...process.env, ROWS: String(rows) } });
        line = out.trim().split('\n').at(-1) ?? '{}';
      } catch (e) {
        // The library in one call may not fit in the process's heap at all.
        const text = String((e as { stderr?: string }).stderr ?? e);
        console.log(JSON.stringify({ case: c, rows, failed: /heap out of memory/i.test(text) ? 'JavaScript heap out of memory' : text.trim().split('\n').at(-1) }));
        continue;
      }
      console.log(line.replace(/^\{/, `{"rows":${rows},`));
      results[c] = JSON.parse(line);
      (peaks[c] ??= []).push(results[c].peak_mb);
    }
    for (const kind of ['xlsx', 'pdf']) {
      const ours = results[`${kind}-ours`];
      const library = results[`${kind}-library`];
      if (ours && library) console.log(`ratio ${kind}_documents_${rows} = ours/library = ${(ours.ms / library.ms).toFixed(2)} (peak ${ours.peak_mb} MB / ${library.peak_mb} MB)`);
    }
  }
  if (COUNTS.length > 1)
    for (const [c, list] of Object.entries(peaks))
      if (list.length === COUNTS.length) console.log(`peak ${c} at ${COUNTS.join(' / ')} rows: ${list.join(' / ')} MB`);
  console.log(`load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
}
