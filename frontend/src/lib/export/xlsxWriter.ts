// A workbook written as it is filled: each row goes into its sheet's XML at once and the XML is
// deflated into the file in pieces, so a sheet of a hundred thousand rows never stands in memory
// as cells, only as its compressed part of the file. Sheets may be filled in any order (a
// summary sheet first in the workbook may be written last); the file lists them in the order
// they were added. The parts and styles are those of the workbooks the exports always wrote:
// shared strings, the same fonts, fills, alignments and number formats, column widths.
import { Zip, ZipDeflate } from 'fflate';

export type CellValue = string | number | Date | null | undefined;

export interface CellFont {
  bold?: boolean;
  size?: number;
}

export interface CellAlignment {
  horizontal?: 'left' | 'center' | 'right';
  vertical?: 'top' | 'middle' | 'bottom';
  wrapText?: boolean;
}

export interface CellStyle {
  font?: CellFont;
  alignment?: CellAlignment;
  /** A solid fill, as ARGB ("FFD9E1F2"). */
  fill?: string;
  numFmt?: string;
}

const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PART_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
// Text is handed to the compressor in pieces of about this many characters.
const PIECE = 1 << 16;
// Deflate's level for the sheets: about as small a file as the default level gives (a few per
// cent larger) in two thirds of the time.
const SHEET_LEVEL = 3;

// The number formats every spreadsheet knows by number.
const BUILT_IN_FORMATS: Record<string, number> = {
  General: 0,
  '0': 1,
  '0.00': 2,
  '#,##0': 3,
  '#,##0.00': 4,
  '0%': 9,
  '0.00%': 10,
  '0.00E+00': 11,
  'mm-dd-yy': 14,
  '@': 49,
};

/** Text as XML character data: markup escaped, characters XML cannot carry left out. */
export function xmlText(text: string): string {
  let out = '';
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    let escaped: string | null = null;
    if (code === 34) escaped = '&quot;';
    else if (code === 38) escaped = '&amp;';
    else if (code === 39) escaped = '&apos;';
    else if (code === 60) escaped = '&lt;';
    else if (code === 62) escaped = '&gt;';
    else if (code === 127 || (code <= 31 && code !== 9 && code !== 10 && code !== 13)) escaped = '';
    if (escaped === null) continue;
    out += text.substring(from, i) + escaped;
    from = i + 1;
  }
  return from === 0 ? text : out + text.substring(from);
}

/** "A", "B", … "Z", "AA", … for a column from 0. */
export function columnName(index: number): string {
  let name = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
  return name;
}

/** A date as the spreadsheet's day number (days since 1899-12-30, the time as its fraction). */
const excelDay = (d: Date): number => 25569 + d.getTime() / 86400000;

// The styles of a workbook, each kind kept once; a cell's style is the index of its combination.
class Styles {
  private readonly fonts: string[] = ['<font><sz val="11"/><name val="Calibri"/><family val="2"/></font>'];
  private readonly fills: string[] = ['<fill><patternFill patternType="none"/></fill>', '<fill><patternFill patternType="gray125"/></fill>'];
  private readonly formats: string[] = [];
  private readonly xfs: string[] = ['<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'];
  private readonly ids = new Map<string, number>();
  // The same style object is met in every row of its column: its index is kept by the object.
  private readonly byObject = new WeakMap<CellStyle, number>();

  private static intern(list: string[], xml: string): number {
    const at = list.indexOf(xml);
    if (at >= 0) return at;
    list.push(xml);
    return list.length - 1;
  }

  /** The style index of a combination (0: none). */
  id(style: CellStyle | undefined): number {
    if (!style) return 0;
    const seen = this.byObject.get(style);
    if (seen !== undefined) return seen;
    const id = this.idOf(style);
    this.byObject.set(style, id);
    return id;
  }

  private idOf(style: CellStyle): number {
    if (!style.font && !style.alignment && !style.fill && style.numFmt === undefined) return 0;
    const key = JSON.stringify([style.font?.bold, style.font?.size, style.alignment?.horizontal, style.alignment?.vertical, style.alignment?.wrapText, style.fill, style.numFmt]);
    const known = this.ids.get(key);
    if (known !== undefined) return known;
    let attrs = '';
    let numFmtId = 0;
    if (style.numFmt !== undefined) {
      numFmtId = BUILT_IN_FORMATS[style.numFmt] ?? 164 + Styles.intern(this.formats, style.numFmt);
    }
    let fontId = 0;
    if (style.font && (style.font.bold || style.font.size)) {
      fontId = Styles.intern(this.fonts, `<font>${style.font.bold ? '<b/>' : ''}${style.font.size ? `<sz val="${style.font.size}"/>` : ''}</font>`);
    }
    const fillId = style.fill ? Styles.intern(this.fills, `<fill><patternFill patternType="solid"><fgColor rgb="${xmlText(style.fill)}"/></patternFill></fill>`) : 0;
    if (style.numFmt !== undefined) attrs += ' applyNumberFormat="1"';
    if (fontId) attrs += ' applyFont="1"';
    if (fillId) attrs += ' applyFill="1"';
    const a = style.alignment;
    let alignment = '';
    if (a && (a.horizontal || a.vertical || a.wrapText)) {
      attrs += ' applyAlignment="1"';
      const vertical = a.vertical === 'middle' ? 'center' : a.vertical;
      alignment = `<alignment${a.horizontal ? ` horizontal="${a.horizontal}"` : ''}${vertical ? ` vertical="${vertical}"` : ''}${a.wrapText ? ' wrapText="1"' : ''}/>`;
    }
    const xf = `<xf numFmtId="${numFmtId}" fontId="${fontId}" fillId="${fillId}" borderId="0" xfId="0"${attrs}${alignment ? `>${alignment}</xf>` : '/>'}`;
    const id = Styles.intern(this.xfs, xf);
    this.ids.set(key, id);
    return id;
  }

  xml(): string {
    const formats = this.formats.map((f, i) => `<numFmt numFmtId="${164 + i}" formatCode="${xmlText(f)}"/>`).join('');
    return (
      `${XML_HEAD}<styleSheet xmlns="${MAIN_NS}">` +
      (formats ? `<numFmts count="${this.formats.length}">${formats}</numFmts>` : '') +
      `<fonts count="${this.fonts.length}">${this.fonts.join('')}</fonts>` +
      `<fills count="${this.fills.length}">${this.fills.join('')}</fills>` +
      '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
      '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
      `<cellXfs count="${this.xfs.length}">${this.xfs.join('')}</cellXfs>` +
      '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/>' +
      '<tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>'
    );
  }
}

/** One part of the file written in pieces: text gathered, encoded and deflated as it grows. */
class PartWriter {
  private text: string[] = [];
  private length = 0;
  private file: ZipDeflate | null = null;

  constructor(
    private readonly book: XlsxWorkbook,
    readonly path: string,
  ) {}

  write(text: string): void {
    this.text.push(text);
    this.length += text.length;
    if (this.length >= PIECE) this.flush(false);
  }

  private flush(final: boolean): void {
    if (!this.file) {
      this.file = new ZipDeflate(this.path, { level: SHEET_LEVEL });
      this.book.zip.add(this.file);
    }
    this.file.push(this.book.encoder.encode(this.text.join('')), final);
    this.text = [];
    this.length = 0;
  }

  end(): void {
    this.flush(true);
  }
}

/** A row added last: its font may still be set (`row.font = { bold: true }`) until the next row. */
export class XlsxRow {
  readonly styles: (CellStyle | undefined)[];
  rowFont: CellFont | undefined;

  constructor(
    readonly values: readonly CellValue[],
    styles: readonly (CellStyle | undefined)[] = [],
  ) {
    this.styles = [...styles];
  }

  /** The font of the row and of each of its cells. */
  set font(font: CellFont) {
    this.rowFont = font;
    this.values.forEach((v, i) => {
      if (v !== null && v !== undefined) this.styles[i] = { ...this.styles[i], font };
    });
  }
}

export class XlsxSheet {
  private readonly part: PartWriter;
  private widths: number[] = [];
  private started = false;
  private ended = false;
  private rowNo = 0;
  private pending: XlsxRow | null = null;

  constructor(
    private readonly book: XlsxWorkbook,
    readonly name: string,
    readonly index: number,
  ) {
    this.part = new PartWriter(book, `xl/worksheets/sheet${index}.xml`);
  }

  /** Column widths from the first column; before the first row. */
  setWidths(widths: readonly number[]): void {
    if (this.started) throw new Error('column widths come before the rows');
    this.widths = [...widths];
  }

  /** Adds a row (null and undefined cells stay empty); answers it until the next row comes. */
  addRow(values: readonly CellValue[], styles?: readonly (CellStyle | undefined)[]): XlsxRow {
    this.flushPending();
    this.pending = new XlsxRow(values, styles);
    return this.pending;
  }

  /** Writes the last row and closes the sheet; no row may follow. */
  end(): void {
    if (this.ended) return;
    this.flushPending();
    this.start();
    this.part.write('</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>');
    this.part.end();
    this.ended = true;
  }

  private start(): void {
    if (this.started) return;
    this.started = true;
    const cols = this.widths
      .map((w, i) => (w > 0 ? `<col min="${i + 1}" max="${i + 1}" width="${w}" customWidth="1"/>` : ''))
      .join('');
    this.part.write(`${XML_HEAD}<worksheet xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><sheetFormatPr defaultRowHeight="15"/>${cols ? `<cols>${cols}</cols>` : ''}<sheetData>`);
  }

  private flushPending(): void {
    if (this.ended) throw new Error(`the sheet "${this.name}" is closed`);
    const row = this.pending;
    if (!row) return;
    this.pending = null;
    this.start();
    const r = ++this.rowNo;
    let cells = '';
    for (let i = 0; i < row.values.length; i++) {
      const v = row.values[i];
      if (v === null || v === undefined) continue;
      const s = this.book.styles.id(row.styles[i]);
      const ref = `${columnName(i)}${r}`;
      const style = s ? ` s="${s}"` : '';
      if (typeof v === 'number') cells += `<c r="${ref}"${style}><v>${Number.isFinite(v) ? String(v) : '0'}</v></c>`;
      else if (v instanceof Date) cells += `<c r="${ref}"${style}><v>${excelDay(v)}</v></c>`;
      else cells += `<c r="${ref}"${style} t="s"><v>${this.book.stringId(v)}</v></c>`;
    }
    if (!cells && !row.rowFont) return;
    const rowStyle = row.rowFont ? ` s="${this.book.styles.id({ font: row.rowFont })}" customFormat="1"` : '';
    this.part.write(`<row r="${r}"${rowStyle}>${cells}</row>`);
  }
}

export class XlsxWorkbook {
  readonly encoder = new TextEncoder();
  readonly styles = new Styles();
  readonly zip: Zip;
  private readonly sheets: XlsxSheet[] = [];
  private readonly strings = new Map<string, number>();
  private readonly chunks: Uint8Array[] = [];
  private readonly done: Promise<void>;

  constructor() {
    let finish: () => void = () => undefined;
    let fail: (e: unknown) => void = () => undefined;
    this.done = new Promise<void>((resolve, reject) => {
      finish = resolve;
      fail = reject;
    });
    this.zip = new Zip((err, chunk, final) => {
      if (err) {
        fail(err);
        return;
      }
      this.chunks.push(chunk);
      if (final) finish();
    });
  }

  /** A new sheet, last in the workbook's order; its rows may come at any time before `bytes`. */
  addSheet(name: string): XlsxSheet {
    const sheet = new XlsxSheet(this, name, this.sheets.length + 1);
    this.sheets.push(sheet);
    return sheet;
  }

  get worksheets(): readonly XlsxSheet[] {
    return this.sheets;
  }

  stringId(text: string): number {
    let id = this.strings.get(text);
    if (id === undefined) {
      id = this.strings.size;
      this.strings.set(text, id);
    }
    return id;
  }

  private part(path: string, xml: string): void {
    const file = new ZipDeflate(path, { level: 6 });
    this.zip.add(file);
    file.push(this.encoder.encode(xml), true);
  }

  /** Closes every sheet and answers the file. */
  async bytes(): Promise<Uint8Array> {
    for (const sheet of this.sheets) sheet.end();
    const shared = new PartWriter(this, 'xl/sharedStrings.xml');
    shared.write(`${XML_HEAD}<sst xmlns="${MAIN_NS}" count="${this.strings.size}" uniqueCount="${this.strings.size}">`);
    for (const text of this.strings.keys()) {
      shared.write(/^\s|\n|\s$/.test(text) ? `<si><t xml:space="preserve">${xmlText(text)}</t></si>` : `<si><t>${xmlText(text)}</t></si>`);
    }
    shared.write('</sst>');
    shared.end();
    this.strings.clear();
    this.part('xl/styles.xml', this.styles.xml());
    const sheetList = this.sheets.map((s) => `<sheet name="${xmlText(s.name)}" sheetId="${s.index}" r:id="rId${s.index}"/>`).join('');
    this.part('xl/workbook.xml', `${XML_HEAD}<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><bookViews><workbookView/></bookViews><sheets>${sheetList}</sheets></workbook>`);
    const n = this.sheets.length;
    const rels = this.sheets.map((s) => `<Relationship Id="rId${s.index}" Type="${PART_REL}/worksheet" Target="worksheets/sheet${s.index}.xml"/>`).join('');
    this.part(
      'xl/_rels/workbook.xml.rels',
      `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels}<Relationship Id="rId${n + 1}" Type="${PART_REL}/styles" Target="styles.xml"/><Relationship Id="rId${n + 2}" Type="${PART_REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>`,
    );
    this.part(
      '_rels/.rels',
      `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${PART_REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`,
    );
    const sheetTypes = this.sheets
      .map((s) => `<Override PartName="/xl/worksheets/sheet${s.index}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>`)
      .join('');
    this.part(
      '[Content_Types].xml',
      `${XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>${sheetTypes}<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>`,
    );
    this.zip.end();
    await this.done;
    let size = 0;
    for (const c of this.chunks) size += c.length;
    const out = new Uint8Array(size);
    let at = 0;
    for (const c of this.chunks) {
      out.set(c, at);
      at += c.length;
    }
    this.chunks.length = 0;
    return out;
  }
}
