// The documents of one shift: its facts, the tank readings at both ends, the pump rows of the
// closing readings and the volume each tank lost, as an Excel sheet, a PDF, a Word file and a
// printed page. Every text from the shift is escaped where it meets markup.
import type { ShiftData, ShiftEntity } from '@/api/records';
import { translate as t } from '@/i18n';
import { formatDuration, formatFixed, formatListDate } from '@/lib/format';
import { escapeHtml } from '@/lib/html';
import { plainText } from '@/lib/text';
import { saveExport, exportFileName, printData, type ExportFormat, type ExportResult } from '@/lib/export';

const K = 'shift.detail_export';
const tx = (key: string) => t(`${K}.${key}`);

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};
const round = (v: number, digits: number) => Number(v.toFixed(digits));

/** "dd.MM.yyyy HH:mm:ss" in local time; "-" when missing. */
function stampWithSeconds(value: string | null | undefined): string {
  if (!value) return '-';
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return plainText(value);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${formatListDate(d)}:${p(d.getSeconds())}`;
}

const person = (u: ShiftEntity['user_open'] | null | undefined) => u?.full_name || u?.username || '-';

/** One pump row of a tank, with the tank it draws from. */
export interface NozzleRow {
  tank: number;
  gas: string;
  dispenser: string;
  nozzle: string;
  /** Litres (the counters count hundredths). */
  shiftVolume: number;
  shiftAmount: number;
  totalVolume: number;
  calcVolume: number;
}

/** Per tank found at both ends (matched by number): volumes and what the pumps gave out. */
export interface VolumeDifference {
  tank: number;
  gas: string;
  start: number;
  end: number;
  /** start − end: what left the tank. */
  difference: number;
  /** The closing pump rows' shift volumes, in litres. */
  dispensed: number;
}

export interface ShiftDocument {
  /** "shift_detail_" and the last 8 characters of the id. */
  filename: string;
  title: string;
  /** "#" and the last 8 characters of the id. */
  number: string;
  generated: string;
  facts: [string, string][];
  opening: ShiftData[];
  closing: ShiftData[];
  /** The closing tanks that have pump rows, each with its rows. */
  nozzleGroups: { tank: ShiftData; rows: NozzleRow[] }[];
  /** Only when both readings exist. */
  differences: VolumeDifference[] | null;
}

function nozzleRows(tank: ShiftData): NozzleRow[] {
  return (tank.dispensers_data ?? []).map((d) => ({
    tank: tank.number,
    gas: tank.gas,
    dispenser: d.dispenser_name,
    nozzle: d.nozzle_addres,
    shiftVolume: num(d.shift_volume) / 100,
    shiftAmount: num(d.shift_amount),
    totalVolume: num(d.total_volume) / 100,
    calcVolume: num(d.calc_volume) / 100,
  }));
}

/** The volume lost by each tank over the shift; tanks missing at one end are left out. */
export function volumeDifferences(opening: readonly ShiftData[], closing: readonly ShiftData[]): VolumeDifference[] {
  return opening.flatMap((o) => {
    const c = closing.find((x) => x.number === o.number);
    if (!c) return [];
    const start = num(o.volume_current);
    const end = num(c.volume_current);
    const dispensed = nozzleRows(c).reduce((s, r) => s + r.shiftVolume, 0);
    return [{ tank: o.number, gas: o.gas, start, end, difference: start - end, dispensed }];
  });
}

export function shiftDocument(shift: ShiftEntity, now = new Date()): ShiftDocument {
  const last8 = plainText(shift.id).slice(-8);
  const closed = Boolean(shift.d_close);
  const opening = shift.data_open ?? [];
  const closing = shift.data_close ?? [];
  return {
    filename: `shift_detail_${last8}`,
    title: `${tx('detailed_report')} #${last8}`,
    number: `#${last8}`,
    generated: t('common.generated_at', { date: formatListDate(now) }),
    facts: [
      [tx('status'), tx(closed ? 'closed' : 'open')],
      [tx('duration'), closed ? formatDuration(shift.d_open, shift.d_close) : t('shift.ongoing')],
      [tx('opened_at'), stampWithSeconds(shift.d_open)],
      [tx('closed_at'), stampWithSeconds(shift.d_close)],
      [tx('opened_by'), person(shift.user_open)],
      [tx('closed_by'), closed ? person(shift.user_close) : '-'],
    ],
    opening,
    closing,
    nozzleGroups: closing.map((tank) => ({ tank, rows: nozzleRows(tank) })).filter((g) => g.rows.length > 0),
    differences: opening.length > 0 && closing.length > 0 ? volumeDifferences(opening, closing) : null,
  };
}

// The tables as texts, shared by the PDF, Word and print; `wide` adds the print's columns.
type Table = { head: string[]; body: string[][] };

function tankTable(rows: readonly ShiftData[], wide: boolean): Table {
  const head = ['tank_number', 'product', 'temperature', 'density', 'level', 'volume', ...(wide ? ['level_water', 'volume_water'] : [])].map(tx);
  const body = rows.map((r) => [
    String(r.number),
    plainText(r.gas),
    formatFixed(r.temperature, 1),
    formatFixed(r.density, 3),
    formatFixed(r.level_current, 2),
    formatFixed(r.volume_current, 2),
    ...(wide ? [formatFixed(r.level_water, 2), formatFixed(r.volume_water, 2)] : []),
  ]);
  return { head, body };
}

const groupHeading = (tank: ShiftData) => `${tx('dispenser_data')} - ${tx('tank_number')} ${tank.number} (${plainText(tank.gas)})`;

function nozzleTable(rows: readonly NozzleRow[], wide: boolean): Table {
  const head = ['dispenser', 'nozzle', 'shift_volume', 'shift_amount', ...(wide ? ['total_volume', 'calc_volume'] : [])].map(tx);
  const body = rows.map((r) => [
    plainText(r.dispenser),
    plainText(r.nozzle),
    formatFixed(r.shiftVolume, 2),
    formatFixed(r.shiftAmount, 2),
    ...(wide ? [formatFixed(r.totalVolume, 2), formatFixed(r.calcVolume, 2)] : []),
  ]);
  return { head, body };
}

/** The difference with "+" before a gain of volume leaving the tank. */
const signed = (v: number) => `${v > 0 ? '+' : ''}${formatFixed(v, 2)}`;

function differenceTable(rows: readonly VolumeDifference[]): Table {
  return {
    head: ['tank_number', 'product', 'start_volume', 'end_volume', 'difference', 'dispensed'].map(tx),
    body: rows.map((r) => [String(r.tank), plainText(r.gas), formatFixed(r.start, 2), formatFixed(r.end, 2), signed(r.difference), formatFixed(r.dispensed, 2)]),
  };
}

/** The document's sections in order: a heading and its table. */
function sections(doc: ShiftDocument, wide: boolean): { heading: string; table: Table }[] {
  return [
    { heading: tx('data_at_open'), table: tankTable(doc.opening, wide) },
    { heading: tx('data_at_close'), table: tankTable(doc.closing, wide) },
    ...doc.nozzleGroups.map((g) => ({ heading: groupHeading(g.tank), table: nozzleTable(g.rows, wide) })),
    ...(doc.differences ? [{ heading: tx('volume_difference'), table: differenceTable(doc.differences) }] : []),
  ];
}

/** One sheet: the facts as parameter and value, then the tables with numbers as numbers. */
async function workbook(doc: ShiftDocument): Promise<Uint8Array> {
  const { addRowsSheet, newWorkbook, workbookBytes } = await import('@/lib/export/xlsx');
  const rows: (string | number | null)[][] = [];
  const bold = new Set<number>();
  const heading = (text: string) => {
    bold.add(rows.length);
    rows.push([text]);
  };
  const header = (cells: string[]) => {
    bold.add(rows.length);
    rows.push(cells);
  };
  heading(doc.title);
  rows.push([doc.generated], []);
  header([tx('parameter'), tx('value')]);
  for (const [label, value] of doc.facts) rows.push([label, value]);
  const tanks = (title: string, list: readonly ShiftData[]) => {
    rows.push([]);
    heading(title);
    header(tankTable([], false).head);
    for (const r of list)
      rows.push([r.number, plainText(r.gas), round(num(r.temperature), 1), round(num(r.density), 3), round(num(r.level_current), 2), round(num(r.volume_current), 2)]);
  };
  tanks(tx('data_at_open'), doc.opening);
  tanks(tx('data_at_close'), doc.closing);
  if (doc.differences) {
    rows.push([]);
    heading(tx('volume_difference'));
    header(differenceTable([]).head);
    for (const d of doc.differences) rows.push([d.tank, plainText(d.gas), round(d.start, 2), round(d.end, 2), round(d.difference, 2), round(d.dispensed, 2)]);
  }
  const nozzles = doc.nozzleGroups.flatMap((g) => g.rows);
  if (nozzles.length > 0) {
    rows.push([]);
    heading(tx('dispenser_data'));
    header([tx('tank_number'), tx('product'), ...nozzleTable([], false).head]);
    for (const r of nozzles) rows.push([r.tank, plainText(r.gas), plainText(r.dispenser), plainText(r.nozzle), round(r.shiftVolume, 2), round(r.shiftAmount, 2)]);
  }
  const wb = newWorkbook();
  // The widest of the tank and the difference tables' columns.
  addRowsSheet(wb, tx('detailed_report'), rows, [8, 20, 20, 20, 16, 22], bold);
  return workbookBytes(wb);
}

/** A4 portrait, margins of 40 pt, headings of 18 and 12 pt, tables in 9 pt with white on blue. */
async function pdfFile(doc: ShiftDocument): Promise<Uint8Array> {
  const pdf = await import('@/lib/export/pdf');
  const { autoTable } = await import('jspdf-autotable');
  const { jsPDF } = await import('jspdf');
  const fonts = await pdf.loadPdfFonts();
  const out = new jsPDF({ orientation: 'portrait', unit: 'pt', format: 'a4', compress: true });
  out.addFileToVFS(`${pdf.PDF_FONT}.ttf`, fonts.regular);
  out.addFont(`${pdf.PDF_FONT}.ttf`, pdf.PDF_FONT, 'normal');
  out.addFileToVFS(`${pdf.PDF_FONT}-Bold.ttf`, fonts.bold);
  out.addFont(`${pdf.PDF_FONT}-Bold.ttf`, pdf.PDF_FONT, 'bold');
  const margin = 40;
  const bottom = out.internal.pageSize.getHeight() - margin;
  let y = margin + 14;
  const text = (s: string, size: number, bold = false) => {
    if (y > bottom) {
      out.addPage();
      y = margin + size;
    }
    out.setFont(pdf.PDF_FONT, bold ? 'bold' : 'normal');
    out.setFontSize(size);
    out.text(s, margin, y);
    y += size + 6;
  };
  const table = ({ head, body }: Table) => {
    autoTable(out, {
      head: [head],
      body,
      startY: y,
      margin: { top: margin, bottom: margin, left: margin, right: margin },
      styles: { font: pdf.PDF_FONT, fontSize: 9 },
      headStyles: { font: pdf.PDF_FONT, fillColor: [41, 98, 255], textColor: [255, 255, 255], fontStyle: 'bold' },
    });
    y = ((out as unknown as { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? y) + 18;
  };
  text(doc.title, 18, true);
  text(doc.generated, 9);
  y += 6;
  text(tx('main_info'), 12, true);
  for (const [label, value] of doc.facts) text(`${label}: ${value}`, 9);
  y += 6;
  for (const s of sections(doc, false)) {
    text(s.heading, 12, true);
    table(s.table);
  }
  return new Uint8Array(out.output('arraybuffer'));
}

async function wordFile(doc: ShiftDocument): Promise<Uint8Array> {
  const { docxBytes, docxParagraph, docxTable, docxTitle } = await import('@/lib/export/docx');
  const children = [
    docxTitle(doc.title),
    docxParagraph(doc.generated, 200),
    docxParagraph(tx('main_info'), 100, true),
    ...doc.facts.map(([label, value]) => docxParagraph(`${label}: ${value}`)),
    docxParagraph('', 200),
    ...sections(doc, false).flatMap((s) => [docxParagraph(s.heading, 100, true), docxTable(s.table.head, s.table.body), docxParagraph('', 200)]),
  ];
  return docxBytes(children);
}

export type ShiftFileKind = 'pdf' | 'docx' | 'xlsx';

const kindOf = (format: string): ShiftFileKind | null =>
  format === 'pdf' ? 'pdf' : format === 'docx' || format === 'doc' ? 'docx' : format === 'xlsx' || format === 'xls' ? 'xlsx' : null;

/** The file's bytes in one of the shift's kinds. */
export function shiftFile(doc: ShiftDocument, kind: ShiftFileKind): Promise<Uint8Array> {
  return kind === 'pdf' ? pdfFile(doc) : kind === 'docx' ? wordFile(doc) : workbook(doc);
}

/** Writes the shift's document in the format and saves it as "shift_detail_<id>_<date>.<ext>". */
export async function exportShift(shift: ShiftEntity, format: ExportFormat): Promise<ExportResult> {
  const doc = shiftDocument(shift);
  const kind = kindOf(format);
  if (!kind) return { success: false, error: `Unknown format: ${format}` };
  try {
    return await saveExport(await shiftFile(doc, kind), exportFileName(doc.filename, kind), kind);
  } catch (e) {
    return { success: false, error: e instanceof Error ? e.message : String(e) };
  }
}

/** The printed page's body: the facts and every section, each text escaped. */
export function shiftPrintHtml(doc: ShiftDocument): string {
  const table = ({ head, body }: Table) =>
    `<table><thead><tr>${head.map((h) => `<th>${escapeHtml(h)}</th>`).join('')}</tr></thead><tbody>${body
      .map((r) => `<tr>${r.map((c, i) => `<td${i >= 2 ? ' class="num"' : ''}>${escapeHtml(c)}</td>`).join('')}</tr>`)
      .join('')}</tbody></table>`;
  const facts = doc.facts.map(([label, value]) => `<tr><td>${escapeHtml(label)}</td><td>${escapeHtml(value)}</td></tr>`).join('');
  return `<p>${escapeHtml(doc.generated)}</p>
<div class="section"><h3>${escapeHtml(tx('main_info'))}</h3><table><tbody>${facts}</tbody></table></div>
${sections(doc, true)
  .map((s) => `<div class="section"><h3>${escapeHtml(s.heading)}</h3>${table(s.table)}</div>`)
  .join('\n')}`;
}

/** Prints the shift on an A4 portrait page. Failures reach the caller. */
export function printShift(shift: ShiftEntity): Promise<void> {
  const doc = shiftDocument(shift);
  return printData([], { filename: doc.filename, title: tx('detailed_report'), subtitle: doc.number, columns: [], customHTML: shiftPrintHtml(doc) });
}
