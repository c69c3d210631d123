// The Excel workbook (XLSX, with styles): the sheet builders that the export routine and the
// reports with workbooks of their own (summary, product turnover, documents) share. Rows go
// into the file as they are added (xlsxWriter.ts); a table sheet may also be filled page by
// page as its rows are loaded (`startTableSheet`).
import { translate } from '@/i18n';
import { EXCEL_FORMATS, excelValue, mapInChunks, sheetName } from '@/lib/export/values';
import type { ExportColumn, ExportMetadata } from '@/lib/export/types';
import { plainText } from '@/lib/text';
import { formatDate } from '@/lib/format';
import { XlsxWorkbook, type CellStyle, type CellValue, type XlsxSheet } from '@/lib/export/xlsxWriter';

export type Workbook = XlsxWorkbook;
export type Worksheet = XlsxSheet;

export function newWorkbook(): Workbook {
  return new XlsxWorkbook();
}

const HEADER_STYLE: CellStyle = {
  font: { bold: true },
  alignment: { horizontal: 'center', vertical: 'middle', wrapText: true },
  fill: 'FFD9E1F2',
};

/** The sheet "Информация": the title, the metadata, and the lines to sign. */
export function addInfoSheet(wb: Workbook, title: string | undefined, metadata: ExportMetadata, now = new Date()): Worksheet {
  const ws = wb.addSheet(sheetName(translate('export.sheet_info')));
  ws.setWidths([25, 40, 5, 10, 20]);
  ws.addRow([title ?? '']).font = { bold: true, size: 14 };
  ws.addRow([]);
  for (const [label, value] of Object.entries(metadata)) ws.addRow([label, plainText(value)]);
  ws.addRow([]);
  ws.addRow([translate('export.compiled_by'), '________________', '', translate('export.date'), formatDate(now)]);
  ws.addRow([translate('export.checked_by'), '________________']);
  return ws;
}

/** A table sheet whose rows come later, page by page: a styled header row, then `add(rows)`. */
export interface TableSheet<Row> {
  sheet: Worksheet;
  add(rows: readonly Row[]): void;
}

export function startTableSheet<Row>(wb: Workbook, name: string, columns: readonly ExportColumn<Row>[]): TableSheet<Row> {
  const ws = wb.addSheet(sheetName(name));
  ws.setWidths(columns.map((c) => c.width ?? Math.max(c.header.length + 2, 14)));
  ws.addRow(
    columns.map((c) => c.header),
    columns.map(() => HEADER_STYLE),
  );
  // One style per column for numbers and dates, one for texts.
  const numeric = columns.map((c): CellStyle => ({ numFmt: EXCEL_FORMATS[c.dataType ?? 'string'], ...(c.align ? { alignment: { horizontal: c.align } } : {}) }));
  const text = columns.map((c): CellStyle | undefined => (c.align ? { alignment: { horizontal: c.align } } : undefined));
  return {
    sheet: ws,
    add(rows) {
      for (const row of rows) {
        const values: CellValue[] = columns.map((c) => excelValue(c, row));
        ws.addRow(
          values,
          values.map((v, i) => (typeof v === 'string' ? text[i] : numeric[i])),
        );
      }
    },
  };
}

/** A sheet of one table: a styled header row, then one row per record, in chunks. */
export async function addTableSheet<Row>(
  wb: Workbook,
  name: string,
  rows: readonly Row[],
  columns: readonly ExportColumn<Row>[],
  onProgress?: (done: number, total: number) => void,
): Promise<Worksheet> {
  const table = startTableSheet(wb, name, columns);
  await mapInChunks(
    rows,
    (row) => {
      table.add([row]);
      return null;
    },
    onProgress,
  );
  return table.sheet;
}

/** The rows of a free-form sheet made before: rows of cells, column widths, the rows in bold. */
export function fillRowsSheet(
  ws: Worksheet,
  rows: readonly (readonly (string | number | null)[])[],
  widths: readonly number[],
  boldRows: ReadonlySet<number> = new Set(),
): Worksheet {
  ws.setWidths(widths);
  rows.forEach((cells, i) => {
    const row = ws.addRow([...cells]);
    if (boldRows.has(i)) row.font = { bold: true };
  });
  return ws;
}

/** A free-form sheet: rows of cells, column widths, and the rows to set in bold. */
export function addRowsSheet(
  wb: Workbook,
  name: string,
  rows: readonly (readonly (string | number | null)[])[],
  widths: readonly number[],
  boldRows: ReadonlySet<number> = new Set(),
): Worksheet {
  return fillRowsSheet(wb.addSheet(sheetName(name)), rows, widths, boldRows);
}

/** A sheet in its place in the workbook, to be filled later (`fillRowsSheet`). */
export function reserveSheet(wb: Workbook, name: string): Worksheet {
  return wb.addSheet(sheetName(name));
}

export function workbookBytes(wb: Workbook): Promise<Uint8Array> {
  return wb.bytes();
}

/** The export routine's workbook: "Информация" when there is metadata, then the data sheet. */
export async function buildXlsx<Row>(
  rows: readonly Row[],
  title: string | undefined,
  columns: readonly ExportColumn<Row>[],
  metadata: ExportMetadata | undefined,
  onProgress?: (done: number, total: number) => void,
): Promise<Uint8Array> {
  const wb = newWorkbook();
  if (metadata && Object.keys(metadata).length > 0) addInfoSheet(wb, title, metadata);
  await addTableSheet(wb, title || translate('export.sheet_data'), rows, columns, onProgress);
  return workbookBytes(wb);
}
