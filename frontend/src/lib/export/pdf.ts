// The PDF file: A4 in millimetres, the title and metadata above a striped table. The text is set
// in DejaVu Sans, embedded in the file, so Cyrillic shows as it is.
import { jsPDF } from 'jspdf';
import { autoTable, type UserOptions } from 'jspdf-autotable';
import { strFromU8, strToU8, unzlibSync, zlibSync } from 'fflate';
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

/** A long table's rows handed over in pieces: `walk(each)` gives `each` one piece after another
 *  in the table's order (awaiting each) and resolves once every row is given. */
export type TableRows = (each: (rows: string[][]) => void | Promise<void>) => Promise<void>;

/** The rows a long table is laid out from differ from those it was measured on (a row came,
 *  went or changed between the two walks): the file would not be the one table, so it is not
 *  finished. */
export class RowsChangedError extends Error {
  constructor() {
    super('the rows changed while the table was laid out');
    this.name = 'RowsChangedError';
  }
}

/** How many rows were handed over and a fingerprint of their texts in order (two 32-bit hashes
 *  of every text and its end), so that two walks over rows can be told apart. */
class RowsPrint {
  count = 0;
  private h1 = 0x811c9dc5;
  private h2 = 0x9e3779b9;

  add(rows: readonly string[][]): void {
    let { h1, h2 } = this;
    for (const row of rows) {
      for (const text of row) {
        for (let i = 0; i < text.length; i++) {
          const c = text.charCodeAt(i);
          h1 = Math.imul(h1 ^ c, 0x01000193);
          h2 = Math.imul(h2 ^ c, 0x5bd1e995);
        }
        h1 = Math.imul(h1 ^ 0x1f, 0x01000193);
        h2 = Math.imul(h2 ^ 0x1f, 0x5bd1e995) ^ (h2 >>> 15);
      }
      h1 = Math.imul(h1 ^ 0x1e, 0x01000193);
      h2 = Math.imul(h2 ^ 0x1e, 0x5bd1e995) ^ (h2 >>> 15);
    }
    [this.h1, this.h2] = [h1, h2];
    this.count += rows.length;
  }

  /** The fingerprint as one value. */
  get value(): string {
    return `${this.count}:${this.h1}:${this.h2}`;
  }
}

interface Candidate {
  at: number;
  value: number;
  row: string[];
}

/** What laying out a long table needs of all its rows before the first is drawn, taken from
 *  them piece by piece: how many there are and their fingerprint, and per column the first row
 *  with the widest text and the first with the longest word (the column widths depend on
 *  nothing else). Only those few rows are kept, and every row while they are no more than one
 *  piece (such a table is drawn at once). */
export class TableMeasure {
  readonly print = new RowsPrint();
  /** The fingerprint after a piece, every piece or so: a second walk that gives other rows is
   *  found out at the first of them it passes, not only at its end. */
  readonly marks = new Map<number, string>();
  private lastMark = 0;
  private readonly widest: (Candidate | null)[];
  private readonly longest: (Candidate | null)[];
  private few: string[][] | null = [];

  constructor(
    private readonly doc: jsPDF,
    private readonly head: readonly string[],
    private readonly pieceRows = PIECE_ROWS,
  ) {
    this.widest = head.map(() => null);
    this.longest = head.map(() => null);
  }

  get count(): number {
    return this.print.count;
  }

  add(rows: readonly string[][]): void {
    const { doc } = this;
    const font = doc.getFont();
    const size = doc.getFontSize();
    doc.setFont(PDF_FONT, 'normal');
    doc.setFontSize(tableFace(this.head).fontSize);
    const first = this.count;
    for (let c = 0; c < this.head.length; c++) {
      let widest = this.widest[c];
      let longest = this.longest[c];
      rows.forEach((row, r) => {
        const text = row[c] ?? '';
        const width = Math.max(...text.split('\n').map((line) => doc.getTextWidth(line)));
        if (!widest || width > widest.value) widest = { at: first + r, value: width, row };
        const word = Math.max(0, ...text.split(/\s+/).map((w) => w.length));
        if (!longest || word > longest.value) longest = { at: first + r, value: word, row };
      });
      [this.widest[c], this.longest[c]] = [widest, longest];
    }
    doc.setFont(font.fontName, font.fontStyle);
    doc.setFontSize(size);
    this.print.add(rows);
    if (this.count >= this.lastMark + this.pieceRows) {
      this.lastMark = this.count;
      this.marks.set(this.count, this.print.value);
    }
    if (this.few && this.count <= this.pieceRows) this.few.push(...rows);
    else this.few = null;
  }

  /** Every row, while they are one piece at most. */
  get allRows(): string[][] | null {
    return this.few;
  }

  /** The rows that set the column widths, in the table's order. */
  pickedRows(): string[][] {
    const picked = new Map<number, string[]>();
    for (const c of [...this.widest, ...this.longest]) if (c) picked.set(c.at, c.row);
    return [...picked.entries()].sort(([a], [b]) => a - b).map(([, row]) => row);
  }
}

/** The column widths the whole table would take: those of a table of its head, its foot and the
 *  measured rows that set them, laid out on a page of its own that is removed again. */
function wholeTableWidths(doc: jsPDF, head: string[], picked: string[][], align: readonly ('left' | 'center' | 'right' | undefined)[], foot?: string[]): number[] {
  doc.setFont(PDF_FONT, 'normal');
  doc.setFontSize(tableFace(head).fontSize);
  const pages = doc.getNumberOfPages();
  doc.addPage();
  autoTable(doc, { ...tableOptions(head, TABLE_MARGIN.top, align, foot), body: picked });
  const columns = (doc as unknown as { lastAutoTable?: { columns?: { width: number }[] } }).lastAutoTable?.columns ?? [];
  for (let p = doc.getNumberOfPages(); p > pages; p--) doc.deletePage(p);
  doc.setPage(pages);
  return columns.map((c) => c.width);
}

// While `pdfBytes` writes a file: the finished pages' streams handed to the writer, by the
// stand-in text their pages give the document.
let writing: Map<string, Uint8Array> | null = null;
const STAND_IN = '\u0100finished-page-';

/** A finished page's drawing text kept as the compressed stream the file will hold (what the
 *  document's own compression makes of it, a tenth of the text or less) until the file is
 *  written: the document reads a page's text only through `join` (and writes to it with
 *  `push`, which a finished page never gets), so it sees the same text; `pdfBytes` takes the
 *  stream as it is. */
class DeflatedPage {
  private readonly bytes: Uint8Array;
  private readonly more: string[] = [];

  constructor(parts: readonly string[]) {
    this.bytes = zlibSync(strToU8(parts.join('\n'), true));
  }

  get length(): number {
    return 1 + this.more.length;
  }

  join(separator = ','): string {
    if (writing && this.more.length === 0) {
      const standIn = `${STAND_IN}${writing.size}`;
      writing.set(standIn, this.bytes);
      return standIn;
    }
    const text = strFromU8(unzlibSync(this.bytes), true);
    return this.more.length === 0 ? text : [text, ...this.more].join(separator);
  }

  push(...items: string[]): number {
    this.more.push(...items);
    return this.length;
  }
}

/** Keeps the pages before `before` compressed (see DeflatedPage). */
function compactPages(doc: jsPDF, before: number): void {
  const pages = (doc.internal as unknown as { pages: (string[] | DeflatedPage | undefined)[] }).pages;
  for (let p = 1; p < before; p++) {
    const page = pages[p];
    if (Array.isArray(page)) pages[p] = new DeflatedPage(page);
  }
}

interface EmbeddedFont {
  metadata?: { glyIdsUsed?: number[] };
}

/** The document notes each glyph it draws once per time drawn, to embed the glyphs used; the
 *  same glyphs once each, in the order first drawn, embed the same. */
function compactGlyphs(doc: jsPDF): void {
  for (const style of doc.getFontList()[PDF_FONT] ?? []) {
    const metadata = (doc.internal as unknown as { getFont: (name: string, style: string) => EmbeddedFont | undefined }).getFont(PDF_FONT, style)?.metadata;
    if (Array.isArray(metadata?.glyIdsUsed)) metadata.glyIdsUsed = [...new Set(metadata.glyIdsUsed)];
  }
}

/** The rows of a long table at hand: the ones measured, and how to walk them again. */
export interface MeasuredRows {
  measure: TableMeasure;
  rows: TableRows;
}

/** A table of any length in the house style, laid out page by page: the rows of each piece are
 *  drawn, the piece's last page (perhaps not full) is taken back and its rows begin the next
 *  piece on a new page, so the file is the one table it would be drawn at once (the same column
 *  widths, head and foot on every page, stripes), while only one piece of rows is ever held as
 *  cells. The rows are all of `body`, or walked in pieces after they were measured (a second
 *  walk over the same rows: one that gives other rows than those measured ends in
 *  RowsChangedError). Reports the rows laid out; answers where the table ended. */
export async function pdfLongTable(
  doc: jsPDF,
  head: string[],
  body: string[][] | MeasuredRows,
  startY: number,
  align: ('left' | 'center' | 'right' | undefined)[] = [],
  foot?: string[],
  onProgress?: (done: number, total: number) => void,
  pieceRows = PIECE_ROWS,
): Promise<number> {
  let measure: TableMeasure;
  if (Array.isArray(body)) {
    measure = new TableMeasure(doc, head, pieceRows);
    if (body.length > pieceRows) measure.add(body);
  } else measure = body.measure;
  const all = Array.isArray(body) ? (body.length <= pieceRows ? body : null) : measure.allRows;
  if (all) {
    const y = pdfTable(doc, head, all, startY, align, foot);
    onProgress?.(all.length, all.length);
    return y;
  }
  const layout = new PieceLayout(doc, head, measure.count, startY, align, foot, onProgress, pieceRows, wholeTableWidths(doc, head, measure.pickedRows(), align, foot));
  if (Array.isArray(body)) await layout.add(body);
  else {
    const laid = new RowsPrint();
    await body.rows(async (rows) => {
      laid.add(rows);
      const mark = measure.marks.get(laid.count);
      if (laid.count > measure.count || (mark !== undefined && mark !== laid.value)) throw new RowsChangedError();
      await layout.add(rows);
    });
    if (laid.value !== measure.print.value) throw new RowsChangedError();
  }
  return layout.end();
}

/** Lays out a long table's rows as they come, a piece at a time (see pdfLongTable); holds the
 *  rows not yet laid out, at most a piece and what the last handover brought. */
class PieceLayout {
  private pending: string[][] = [];
  private start = 0;
  private from = 0;
  private y: number;
  private endY: number | null = null;
  private readonly orientation: 'landscape' | 'portrait';

  constructor(
    private readonly doc: jsPDF,
    private readonly head: string[],
    private readonly total: number,
    startY: number,
    private readonly align: ('left' | 'center' | 'right' | undefined)[],
    private readonly foot: string[] | undefined,
    private readonly onProgress: ((done: number, total: number) => void) | undefined,
    private readonly pieceRows: number,
    private readonly widths: number[],
  ) {
    this.y = startY;
    this.orientation = doc.internal.pageSize.getWidth() > doc.internal.pageSize.getHeight() ? 'landscape' : 'portrait';
  }

  async add(rows: readonly string[][]): Promise<void> {
    if (this.start > 0) [this.pending, this.start] = [this.pending.slice(this.start), 0];
    for (const row of rows) this.pending.push(row);
    while (this.endY === null && this.pending.length - this.start >= this.pieceRows) await this.piece();
  }

  async end(): Promise<number> {
    while (this.endY === null) {
      if (this.start === this.pending.length) throw new RowsChangedError();
      await this.piece();
    }
    return this.endY;
  }

  private async piece(): Promise<void> {
    const { doc, align, widths } = this;
    const rows = this.pending.slice(this.start, this.start + this.pieceRows);
    const offset = this.from;
    const firstPage = doc.getNumberOfPages();
    let lastPage = 0;
    let firstRowOfLastPage = 0;
    autoTable(doc, {
      ...tableOptions(this.head, this.y, align, this.foot),
      body: rows,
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
    compactGlyphs(doc);
    if (offset + rows.length >= this.total) {
      this.endY = finalYOf(doc, this.y);
      this.onProgress?.(this.total, this.total);
      return;
    }
    let laid = rows.length;
    if (lastPage > firstPage) {
      // The last page with rows (and a page of the foot alone after it) is laid out again.
      for (let p = doc.getNumberOfPages(); p >= lastPage; p--) doc.deletePage(p);
      doc.addPage('a4', this.orientation);
      laid = firstRowOfLastPage;
      this.y = TABLE_MARGIN.top;
    } else {
      // A piece on one page cannot be cut at a page: it goes on as laid out.
      this.y = finalYOf(doc, this.y);
    }
    this.from += laid;
    this.start += laid;
    compactPages(doc, doc.getNumberOfPages());
    this.onProgress?.(this.from, this.total);
    await nextTick();
  }
}

interface ProcessedStream {
  data: string;
  reverseChain: string;
}

/** The file of `doc` (a document of `newPdf`), the same bytes as `doc.output('arraybuffer')`,
 *  written without the document's whole text: the finished pages' streams go in as they were
 *  kept, and the rest is turned into bytes as it is written. The file's bytes are held once
 *  while they are gathered, and once more as the one array answered. */
export function pdfBytes(doc: jsPDF): Uint8Array {
  const api = jsPDF.API as unknown as { processDataByFilters: (data: string, filters: unknown) => ProcessedStream };
  const own = api.processDataByFilters;
  const sink = new ByteSink();
  const streams = new Map<string, Uint8Array>();
  const internals = doc as unknown as { __private__: { setCustomOutputDestination: (d: unknown) => void; resetCustomOutputDestination: () => void; buildDocument: () => string } };
  // The stand-in of a finished page becomes a run of its stream's length (the document writes
  // the length), which the sink takes as that stream.
  api.processDataByFilters = (data, filters) => {
    const stream = typeof data === 'string' && data.startsWith(STAND_IN) ? streams.get(data) : undefined;
    if (typeof data === 'string' && data.startsWith(STAND_IN) && !stream) throw new Error('a finished page was written with more text');
    if (!stream) return own(data, filters);
    return { data: sink.expect(stream), reverseChain: '/FlateDecode' };
  };
  writing = streams;
  try {
    internals.__private__.setCustomOutputDestination(sink);
    internals.__private__.buildDocument();
  } finally {
    writing = null;
    api.processDataByFilters = own;
    internals.__private__.resetCustomOutputDestination();
    doc.setPage(doc.getCurrentPageInfo().pageNumber);
  }
  return sink.bytes();
}

/** The document's output as bytes, in chunks: the parts it writes, a line break between two. */
class ByteSink {
  private readonly chunks: Uint8Array[] = [];
  private chunk = new Uint8Array(1 << 16);
  private used = 0;
  private parts = 0;
  private expected: { standIn: string; stream: Uint8Array } | null = null;

  /** A stand-in for `stream`, to be taken as it when written. */
  expect(stream: Uint8Array): string {
    const standIn = '\u0100'.repeat(stream.length);
    this.expected = { standIn, stream };
    return standIn;
  }

  push(part: string): number {
    if (this.parts++ > 0) this.text('\n');
    if (this.expected && part === this.expected.standIn) {
      this.close();
      this.chunks.push(this.expected.stream);
      this.expected = null;
    } else this.text(part);
    return this.parts;
  }

  bytes(): Uint8Array {
    this.close();
    const out = new Uint8Array(this.chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of this.chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }

  private text(part: string): void {
    for (let i = 0; i < part.length; i++) {
      if (this.used === this.chunk.length) this.close();
      this.chunk[this.used++] = part.charCodeAt(i);
    }
  }

  private close(): void {
    if (this.used === 0) return;
    this.chunks.push(this.chunk.slice(0, this.used));
    this.used = 0;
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
