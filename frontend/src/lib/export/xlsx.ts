// The Excel workbook (XLSX, with styles): the sheet builders that the export routine and the
// reports with workbooks of their own (summary, product turnover, documents) share.
import * as ExcelNs from 'exceljs';
import type { Workbook, Worksheet } from 'exceljs';
import { translate } from '@/i18n';
import { EXCEL_FORMATS, excelValue, mapInChunks, sheetName } from '@/lib/export/values';
import type { ExportColumn, ExportMetadata } from '@/lib/export/types';
import { plainText } from '@/lib/text';
import { formatDate } from '@/lib/format';

// The package's browser build is a CommonJS bundle: its classes sit on the default export there.
const Excel = (ExcelNs as unknown as { default?: typeof ExcelNs }).default ?? ExcelNs;

export type { Workbook, Worksheet };

export function newWorkbook(): Workbook {
  return new Excel.Workbook();
}

const HEADER_FILL = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFD9E1F2' } } as const;

/** The sheet "Информация": the title, the metadata, and the lines to sign. */
export function addInfoSheet(wb: Workbook, title: string | undefined, metadata: ExportMetadata, now = new Date()): Worksheet {
  const ws = wb.addWorksheet(sheetName(translate('export.sheet_info')));
  const titleRow = ws.addRow([title ?? '']);
  titleRow.font = { bold: true, size: 14 };
  ws.addRow([]);
  for (const [label, value] of Object.entries(metadata)) ws.addRow([label, plainText(value)]);
  ws.addRow([]);
  ws.addRow([translate('export.compiled_by'), '________________', '', translate('export.date'), formatDate(now)]);
  ws.addRow([translate('export.checked_by'), '________________']);
  [25, 40, 5, 10, 20].forEach((w, i) => (ws.getColumn(i + 1).width = w));
  return ws;
}

/** A sheet of one table: a styled header row, then one row per record, in chunks. */
export async function addTableSheet<Row>(
  wb: Workbook,
  name: string,
  rows: readonly Row[],
  columns: readonly ExportColumn<Row>[],
  onProgress?: (done: number, total: number) => void,
): Promise<Worksheet> {
  const ws = wb.addWorksheet(sheetName(name));
  const header = ws.addRow(columns.map((c) => c.header));
  header.eachCell((cell) => {
    cell.font = { bold: true };
    cell.alignment = { horizontal: 'center', vertical: 'middle', wrapText: true };
    cell.fill = HEADER_FILL;
  });
  columns.forEach((c, i) => {
    ws.getColumn(i + 1).width = c.width ?? Math.max(c.header.length + 2, 14);
  });
  await mapInChunks(
    rows,
    (row) => {
      const added = ws.addRow(columns.map((c) => excelValue(c, row)));
      columns.forEach((c, i) => {
        const cell = added.getCell(i + 1);
        if (typeof cell.value !== 'string') cell.numFmt = EXCEL_FORMATS[c.dataType ?? 'string'];
        if (c.align) cell.alignment = { horizontal: c.align };
      });
      return null;
    },
    onProgress,
  );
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
  const ws = wb.addWorksheet(sheetName(name));
  rows.forEach((cells, i) => {
    const row = ws.addRow([...cells]);
    if (boldRows.has(i)) row.font = { bold: true };
  });
  widths.forEach((w, i) => (ws.getColumn(i + 1).width = w));
  return ws;
}

export async function workbookBytes(wb: Workbook): Promise<Uint8Array> {
  return new Uint8Array(await wb.xlsx.writeBuffer());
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
