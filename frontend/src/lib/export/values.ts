// Cell values of the exports: reading a column from a row, the text, CSV and Excel forms of a
// value, and the file's name.
import { plainText } from '@/lib/text';
import type { ExportColumn, ExportDataType } from '@/lib/export/types';
import { shownValue } from '@/lib/format';

const NUMERIC: ReadonlySet<ExportDataType> = new Set(['integer', 'number', 'currency', 'percent']);

export const isNumericType = (t: ExportDataType | undefined): boolean => t !== undefined && NUMERIC.has(t);

/** The column's value in the row: its key, following dots into nested records. */
export function valueAt(row: unknown, key: string): unknown {
  let v: unknown = row;
  for (const part of key.split('.')) {
    if (v === null || v === undefined || typeof v !== 'object') return undefined;
    v = (v as Record<string, unknown>)[part];
  }
  return v;
}

/** The cell's text (PDF, Word, print): the formatter's, else the value's in the screens' number
 *  and date forms, else "". */
export function cellText<Row>(column: ExportColumn<Row>, row: Row): string {
  const value = valueAt(row, column.key);
  if (column.formatter) return plainText(column.formatter(value, row));
  return shownValue(value, column.dataType) ?? plainText(value);
}

function finiteNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

// A text that a spreadsheet would run as a formula: its cell gets a leading apostrophe.
const FORMULA_START = /^[=+\-@\t\r]/;

/** One CSV field, unquoted: numbers with the decimal comma, texts safe from formulas. */
export function csvValue<Row>(column: ExportColumn<Row>, row: Row): string {
  const value = valueAt(row, column.key);
  if (isNumericType(column.dataType)) {
    if (value === null || value === undefined || value === '') return '';
    const n = finiteNumber(value);
    if (n !== null) return String(n).replace('.', ',');
  }
  const text = cellText(column, row);
  return FORMULA_START.test(text) && finiteNumber(text) === null ? `'${text}` : text;
}

/** The field as written: quoted when it holds ";", a double quote, a line feed or a return. */
export function csvField(text: string): string {
  return /[;"\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** A formatter's text read as a number: blanks and no-break spaces dropped, "," as ".". */
export function numberFromText(text: string): number | null {
  const compact = text.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
  if (compact === '' || !/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(compact)) return null;
  const n = Number(compact);
  return Number.isFinite(n) ? n : null;
}

/** A date as Excel shows it: the local wall-clock time (Excel dates carry no zone). */
function excelDate(value: unknown): Date | null {
  const d = value instanceof Date ? value : typeof value === 'string' || typeof value === 'number' ? new Date(value) : null;
  if (!d || Number.isNaN(d.getTime())) return null;
  return new Date(d.getTime() - d.getTimezoneOffset() * 60000);
}

/** The Excel cell: a number, a date or a text. */
export function excelValue<Row>(column: ExportColumn<Row>, row: Row): string | number | Date {
  const value = valueAt(row, column.key);
  if (column.formatter) {
    const text = plainText(column.formatter(value, row));
    return numberFromText(text) ?? text;
  }
  switch (column.dataType) {
    case 'integer':
      return Math.round(finiteNumber(value) ?? 0);
    case 'number':
    case 'currency':
      return finiteNumber(value) ?? 0;
    case 'percent':
      return (finiteNumber(value) ?? 0) / 100;
    case 'date':
    case 'datetime':
      return excelDate(value) ?? plainText(value);
    default:
      return plainText(value);
  }
}

export const EXCEL_FORMATS: Record<ExportDataType, string> = {
  string: '@',
  integer: '0',
  number: '0.00',
  currency: '0.00',
  percent: '0.00%',
  date: 'dd.mm.yyyy',
  datetime: 'dd.mm.yyyy hh:mm',
};

/** "<name>_<yyyy-MM-dd>.<ext>" with today's UTC date, or "<name>.<ext>". */
export function exportFileName(name: string, extension: string, withDate = true, now = new Date()): string {
  return withDate ? `${name}_${now.toISOString().slice(0, 10)}.${extension}` : `${name}.${extension}`;
}

/** Today as "yyyy-MM-dd" (UTC), for names built by the screens themselves. */
export const todayStamp = (now = new Date()): string => now.toISOString().slice(0, 10);

/** Characters Excel refuses in a sheet name, and its length limit. */
export function sheetName(name: string): string {
  return name.replace(/[*?:\\/[\]]/g, ' ').slice(0, 31) || 'Sheet';
}

/** Lets the page paint between chunks of a long export. */
export function nextTick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Maps the rows in chunks, reporting progress and yielding to the page between chunks. */
export async function mapInChunks<Row, T>(
  rows: readonly Row[],
  map: (row: Row, index: number) => T,
  onProgress?: (done: number, total: number) => void,
  chunk = 2000,
): Promise<T[]> {
  const out: T[] = new Array<T>(rows.length);
  for (let i = 0; i < rows.length; i += chunk) {
    const end = Math.min(rows.length, i + chunk);
    for (let j = i; j < end; j++) out[j] = map(rows[j], j);
    onProgress?.(end, rows.length);
    if (end < rows.length) await nextTick();
  }
  onProgress?.(rows.length, rows.length);
  return out;
}
