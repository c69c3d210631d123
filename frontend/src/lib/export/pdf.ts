// The PDF file: A4 in millimetres, the title and metadata above a striped table. The text is set
// in DejaVu Sans, embedded in the file, so Cyrillic shows as it is.
import { jsPDF } from 'jspdf';
import { autoTable, type UserOptions } from 'jspdf-autotable';
import { deflateSync, inflateSync, strFromU8, strToU8 } from 'fflate';
import { cellText, nextTick } from '@/lib/export/values';
import type { ExportColumn, ExportMetadata } from '@/lib/export/types';
import { plainText } from '@/lib/text';

/** The two faces as base64 TTF files. */
export interface PdfFonts {
  regular: string;
  bold: string;
}

export const PDF_FONT = 'DejaVuSans';

function base64Of(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

let loaded: Promise<PdfFonts> | null = null;

/** The fonts of the build, fetched once. */
export function loadPdfFonts(): Promise<PdfFonts> {
  if (!loaded) {
    loaded = (async () => {
      const urls = await import('virtual:pdf-fonts');
      const read = async (url: string) => {
        const reply = await fetch(url);
        if (!reply.ok) throw new Error(`font ${url}: ${reply.status}`);
        return base64Of(new Uint8Array(await reply.arrayBuffer()));
      };
      const [regular, bold] = await Promise.all([read(urls.regular), read(urls.bold)]);
      return { regular, bold };
    })();
    loaded.catch(() => (loaded = null));
  }
  return loaded;
}

/** A new A4 document in millimetres with the fonts registered and the regular face set. */
export function newPdf(fonts: PdfFonts, orientation: 'portrait' | 'landscape' = 'portrait'): jsPDF {
  const doc = new jsPDF({ orientation, unit: 'mm', format: 'a4', compress: true });
  doc.addFileToVFS(`${PDF_FONT}.ttf`, fonts.regular);
  doc.addFont(`${PDF_FONT}.ttf`, PDF_FONT, 'normal');
  doc.addFileToVFS(`${PDF_FONT}-Bold.ttf`, fonts.bold);
  doc.addFont(`${PDF_FONT}-Bold.ttf`, PDF_FONT, 'bold');
  doc.setFont(PDF_FONT, 'normal');
  return doc;
}

const TABLE_MARGIN = { top: 10, bottom: 10, left: 14, right: 14 };
const STRIPE: [number, number, number] = [250, 250, 250];

/** The table's face: a wide table gets a smaller one, so that its words and figures keep whole
 *  in their columns. */
function tableFace(head: readonly string[]): { fontSize: number; cellPadding: number } {
  const wide = head.length > 14 ? 2 : head.length > 10 ? 1 : 0;
  return { fontSize: [9, 7.5, 6][wide], cellPadding: [2, 1.5, 1][wide] };
}

function tableOptions(head: string[], startY: number, align: readonly ('left' | 'center' | 'right' | undefined)[], foot?: string[]): UserOptions {
  return {
    head: [head],
    ...(foot ? { foot: [foot] } : {}),
    startY,
    margin: TABLE_MARGIN,
    styles: { font: PDF_FONT, ...tableFace(head) },
    headStyles: { font: PDF_FONT, fillColor: [240, 240, 240], textColor: [0, 0, 0], fontStyle: 'bold' },
    footStyles: { font: PDF_FONT, fillColor: [240, 240, 240], textColor: [0, 0, 0], fontStyle: 'bold' },
    alternateRowStyles: { fillColor: STRIPE },
    columnStyles: Object.fromEntries(align.map((a, i) => [i, a ? { halign: a } : {}])),
  };
}

const finalYOf = (doc: jsPDF, startY: number): number => (doc as unknown as { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? startY;

/** A table in the house style, from `startY`; answers where it ended. */
export function pdfTable(
  doc: jsPDF,
  head: string[],
  body: string[][],
  startY: number,
  align: ('left' | 'center' | 'right' | undefined)[] = [],
  foot?: string[],
): number {
  autoTable(doc, { ...tableOptions(head, startY, align, foot), body });
  return finalYOf(doc, startY);
}

// Rows of a long table are laid out this many at a time.
const PIECE_ROWS = 500;

/** The column widths the whole table would take: those of a table of its head, its foot and, per
 *  column, the row with the widest text and the one with the longest word (the widths depend on
 *  nothing else), laid out on a page of its own that is removed again. */
function wholeTableWidths(doc: jsPDF, head: string[], body: string[][], align: readonly ('left' | 'center' | 'right' | undefined)[], foot?: string[]): number[] {
  doc.setFont(PDF_FONT, 'normal');
  doc.setFontSize(tableFace(head).fontSize);
  const picked = new Set<number>();
  for (let c = 0; c < head.length; c++) {
    let widest = -1;
    let widestAt = 0;
    let longest = -1;
    let longestAt = 0;
    body.forEach((row, r) => {
      const text = row[c] ?? '';
      const width = Math.max(...text.split('\n').map((line) => doc.getTextWidth(line)));
      if (width > widest) [widest, widestAt] = [width, r];
      const word = Math.max(0, ...text.split(/\s+/).map((w) => w.length));
      if (word > longest) [longest, longestAt] = [word, r];
    });
    picked.add(widestAt).add(longestAt);
  }
  const pages = doc.getNumberOfPages();
  doc.addPage();
  autoTable(doc, { ...tableOptions(head, TABLE_MARGIN.top, align, foot), body: [...picked].sort((a, b) => a - b).map((r) => body[r]) });
  const columns = (doc as unknown as { lastAutoTable?: { columns?: { width: number }[] } }).lastAutoTable?.columns ?? [];
  for (let p = doc.getNumberOfPages(); p > pages; p--) doc.deletePage(p);
  doc.setPage(pages);
  return columns.map((c) => c.width);
}

/** A finished page's drawing text kept deflated (a tenth of its size or less) until the file is
 *  written: the document reads a page's text only through `join` (and writes to it with `push`,
 *  which a finished page never gets), so it sees the same text. */
class DeflatedPage {
  private readonly bytes: Uint8Array;
  private readonly more: string[] = [];

  constructor(parts: readonly string[]) {
    this.bytes = deflateSync(strToU8(parts.join('\n'), true), { level: 1 });
  }

  get length(): number {
    return 1 + this.more.length;
  }

  join(separator = ','): string {
    const text = strFromU8(inflateSync(this.bytes), true);
    return this.more.length === 0 ? text : [text, ...this.more].join(separator);
  }

  push(...items: string[]): number {
    this.more.push(...items);
    return this.length;
  }
}

/** Keeps the pages before `before` deflated (see DeflatedPage). */
function compactPages(doc: jsPDF, before: number): void {
  const pages = (doc.internal as unknown as { pages: (string[] | DeflatedPage | undefined)[] }).pages;
  for (let p = 1; p < before; p++) {
    const page = pages[p];
    if (Array.isArray(page)) pages[p] = new DeflatedPage(page);
  }
}

/** A table of any length in the house style, laid out page by page: the rows of each piece are
 *  drawn, the piece's last page (perhaps not full) is taken back and its rows begin the next
 *  piece on a new page, so the file is the one table it would be drawn at once (the same column
 *  widths, head and foot on every page, stripes), while only one piece of rows is ever held as
 *  cells. Reports the rows laid out; answers where the table ended. */
export async function pdfLongTable(
  doc: jsPDF,
  head: string[],
  body: string[][],
  startY: number,
  align: ('left' | 'center' | 'right' | undefined)[] = [],
  foot?: string[],
  onProgress?: (done: number, total: number) => void,
  pieceRows = PIECE_ROWS,
): Promise<number> {
  if (body.length <= pieceRows) {
    const y = pdfTable(doc, head, body, startY, align, foot);
    onProgress?.(body.length, body.length);
    return y;
  }
  const widths = wholeTableWidths(doc, head, body, align, foot);
  const orientation = doc.internal.pageSize.getWidth() > doc.internal.pageSize.getHeight() ? 'landscape' : 'portrait';
  let from = 0;
  let y = startY;
  for (;;) {
    const to = Math.min(body.length, from + pieceRows);
    const offset = from;
    const firstPage = doc.getNumberOfPages();
    let lastPage = 0;
    let firstRowOfLastPage = 0;
    const options = tableOptions(head, y, align, foot);
    autoTable(doc, {
      ...options,
      body: body.slice(from, to),
      // Every row white first (the table's own fill), the stripes set below.
      alternateRowStyles: { fillColor: 255 },
      columnStyles: Object.fromEntries(widths.map((w, i) => [i, { ...(align[i] ? { halign: align[i] } : {}), cellWidth: w }])),
      // The stripes follow the row's place in the whole table.
      didParseCell: (data) => {
        if (data.section === 'body' && (offset + data.row.index) % 2 === 1) data.cell.styles.fillColor = STRIPE;
      },
      didDrawCell: (data) => {
        if (data.section !== 'body') return;
        const page = doc.getCurrentPageInfo().pageNumber;
        if (page !== lastPage) [lastPage, firstRowOfLastPage] = [page, data.row.index];
      },
    });
    if (to === body.length) {
      onProgress?.(body.length, body.length);
      return finalYOf(doc, y);
    }
    if (lastPage > firstPage) {
      // The last page with rows (and a page of the foot alone after it) is laid out again.
      for (let p = doc.getNumberOfPages(); p >= lastPage; p--) doc.deletePage(p);
      doc.addPage('a4', orientation);
      from += firstRowOfLastPage;
      y = TABLE_MARGIN.top;
    } else {
      // A piece on one page cannot be cut at a page: it goes on as laid out.
      from = to;
      y = finalYOf(doc, y);
    }
    compactPages(doc, doc.getNumberOfPages());
    onProgress?.(from, body.length);
    await nextTick();
  }
}

/** Title (bold 16 at 14 mm, 15 mm) and metadata lines (10, 6 mm apart); answers the table's top. */
export function pdfHeading(doc: jsPDF, title: string | undefined, metadata: ExportMetadata | undefined): number {
  let y = 15;
  if (title) {
    doc.setFont(PDF_FONT, 'bold');
    doc.setFontSize(16);
    doc.text(title, 14, y);
    y = 25;
  }
  doc.setFont(PDF_FONT, 'normal');
  const entries = Object.entries(metadata ?? {});
  if (entries.length > 0) {
    doc.setFontSize(10);
    for (const [label, value] of entries) {
      doc.text(`${label}: ${plainText(value)}`, 14, y);
      y += 6;
    }
    y += 5;
  }
  return y;
}

export function buildPdf<Row>(
  rows: readonly Row[],
  title: string | undefined,
  columns: readonly ExportColumn<Row>[],
  metadata: ExportMetadata | undefined,
  orientation: 'portrait' | 'landscape',
  fonts: PdfFonts,
): Uint8Array {
  const doc = newPdf(fonts, orientation);
  const startY = pdfHeading(doc, title, metadata);
  pdfTable(
    doc,
    columns.map((c) => c.header),
    rows.map((row) => columns.map((c) => cellText(c, row))),
    startY,
    columns.map((c) => c.align),
  );
  return new Uint8Array(doc.output('arraybuffer'));
}
