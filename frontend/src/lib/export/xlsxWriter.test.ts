// The streamed workbook read back by a real reader is the workbook the exports wrote before it:
// the same sheets in the same order, values, number formats, fonts, fills, alignments and widths.
import { describe, expect, it } from 'vitest';
import * as ExcelNs from 'exceljs';
import type { Workbook as ExcelWorkbook, Worksheet as ExcelWorksheet } from 'exceljs';
import { addInfoSheet, addRowsSheet, addTableSheet, fillRowsSheet, newWorkbook, reserveSheet, startTableSheet, workbookBytes } from '@/lib/export/xlsx';
import { EXCEL_FORMATS, excelValue, sheetName } from '@/lib/export/values';
import type { ExportColumn } from '@/lib/export/types';
import { columnName, xmlText } from '@/lib/export/xlsxWriter';

const Excel = (ExcelNs as unknown as { default?: typeof ExcelNs }).default ?? ExcelNs;

type Row = Record<string, unknown>;
const columns: ExportColumn<Row>[] = [
  { key: 'id', header: 'ID', width: 38 },
  { key: 'name', header: 'Название' },
  { key: 'sum', header: 'Сумма', dataType: 'currency', align: 'right' },
  { key: 'count', header: 'Кол-во', dataType: 'integer', align: 'center' },
  { key: 'share', header: 'Доля', dataType: 'percent' },
  { key: 'at', header: 'Дата', dataType: 'datetime' },
  { key: 'note', header: 'Примечание', formatter: (v) => (typeof v === 'number' || typeof v === 'string' ? `${v} сум` : '') },
];
const rows: Row[] = [
  { id: 'a-1', name: 'Лимонад; 0,5 & <вода> "газ"', sum: 12000.5, count: 2, share: 12.5, at: '2026-01-02T03:04:00Z', note: 5 },
  { id: 'a-2', name: '  с пробелами  ', sum: '3000', count: 'x', share: null, at: 'не дата', note: undefined },
  { id: 'a-3', name: 'две\nстроки', sum: -1.25, count: 7.6, share: 100, at: new Date(Date.UTC(2025, 11, 31, 23, 59)), note: 'x' },
  { id: 'a-4', name: 'управляющий\u0001знак', sum: 0, count: 0, share: 0, at: null, note: 1234.5 },
];
const summary: (string | number | null)[][] = [['Документы и позиции'], ['Период: май'], [], ['Всего документов', 4], ['Итого', null, 15000.25]];

/** The workbook as the exports built it with the spreadsheet library itself. */
async function libraryWorkbook(): Promise<Uint8Array> {
  const wb = new Excel.Workbook();
  const rowsSheet = (name: string, list: (string | number | null)[][], widths: number[], bold: Set<number>) => {
    const ws = wb.addWorksheet(sheetName(name));
    list.forEach((cells, i) => {
      const row = ws.addRow([...cells]);
      if (bold.has(i)) row.font = { bold: true };
    });
    widths.forEach((w, i) => (ws.getColumn(i + 1).width = w));
  };
  rowsSheet('Сводка', summary, [35, 30], new Set([0, 4]));
  const info = wb.addWorksheet(sheetName('Информация'));
  info.addRow(['Отчёт']).font = { bold: true, size: 14 };
  info.addRow([]);
  info.addRow(['Период', 'май']);
  [25, 40, 5, 10, 20].forEach((w, i) => (info.getColumn(i + 1).width = w));
  const ws = wb.addWorksheet(sheetName('Документы: очень длинное название листа'));
  const header = ws.addRow(columns.map((c) => c.header));
  header.eachCell((cell) => {
    cell.font = { bold: true };
    cell.alignment = { horizontal: 'center', vertical: 'middle', wrapText: true };
    cell.fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFD9E1F2' } };
  });
  columns.forEach((c, i) => (ws.getColumn(i + 1).width = c.width ?? Math.max(c.header.length + 2, 14)));
  for (const row of rows) {
    const added = ws.addRow(columns.map((c) => excelValue(c, row)));
    columns.forEach((c, i) => {
      const cell = added.getCell(i + 1);
      if (typeof cell.value !== 'string') cell.numFmt = EXCEL_FORMATS[c.dataType ?? 'string'];
      if (c.align) cell.alignment = { horizontal: c.align };
    });
  }
  ws.addRow(['Всего', '', 15000.25]).font = { bold: true };
  return new Uint8Array(await wb.xlsx.writeBuffer());
}

/** The same workbook streamed: the summary reserved first and filled last, the rows in pages. */
async function streamedWorkbook(): Promise<Uint8Array> {
  const wb = newWorkbook();
  const first = reserveSheet(wb, 'Сводка');
  const info = wb.addSheet(sheetName('Информация'));
  info.setWidths([25, 40, 5, 10, 20]);
  info.addRow(['Отчёт']).font = { bold: true, size: 14 };
  info.addRow([]);
  info.addRow(['Период', 'май']);
  const table = startTableSheet(wb, 'Документы: очень длинное название листа', columns);
  table.add(rows.slice(0, 1));
  table.add(rows.slice(1));
  table.sheet.addRow(['Всего', '', 15000.25]).font = { bold: true };
  fillRowsSheet(first, summary, [35, 30], new Set([0, 4]));
  return workbookBytes(wb);
}

async function read(bytes: Uint8Array): Promise<ExcelWorkbook> {
  const wb = new Excel.Workbook();
  await wb.xlsx.load(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  return wb;
}

/** What a reader sees of a sheet: its name, widths, and every cell's value and look. */
function seen(ws: ExcelWorksheet) {
  const cells: unknown[] = [];
  ws.eachRow({ includeEmpty: true }, (row, r) => {
    row.eachCell({ includeEmpty: false }, (cell, c) => {
      const fill = cell.fill as { fgColor?: { argb?: string } } | undefined;
      cells.push({
        at: `${r}:${c}`,
        value: cell.value instanceof Date ? cell.value.toISOString() : cell.value,
        numFmt: cell.numFmt ?? null,
        bold: cell.font?.bold ?? false,
        size: cell.font?.bold || cell.font?.size !== 11 ? (cell.font?.size ?? null) : null,
        fill: fill?.fgColor?.argb ?? null,
        alignment: cell.alignment ? { ...cell.alignment } : null,
      });
    });
  });
  const widths = Array.from({ length: 8 }, (_, i) => ws.getColumn(i + 1).width ?? null);
  return { name: ws.name, rows: ws.rowCount, widths, cells };
}

describe('the streamed workbook', () => {
  it('reads back as the workbook the library wrote', async () => {
    const before = await read(await libraryWorkbook());
    const now = await read(await streamedWorkbook());
    expect(now.worksheets.map(seen)).toEqual(before.worksheets.map(seen));
    // The fixture holds what matters.
    const table = now.worksheets[2];
    expect(table.getCell('B2').value).toBe('Лимонад; 0,5 & <вода> "газ"');
    expect(table.getCell('B3').value).toBe('  с пробелами  ');
    expect(table.getCell('F2').value).toBeInstanceOf(Date);
    expect(table.getCell('E2').numFmt).toBe('0.00%');
    expect(table.getCell('G2').value).toBe('5 сум');
    expect(table.getCell('B5').value).toBe('управляющийзнак');
  });

  it('writes the shared builders as before', async () => {
    const wb = newWorkbook();
    addInfoSheet(wb, 'Отчёт', { Период: 'май' }, new Date('2025-05-01T00:00:00Z'));
    await addTableSheet(wb, 'Данные', rows, columns);
    addRowsSheet(wb, 'Листок', summary, [10]);
    const back = await read(await workbookBytes(wb));
    expect(back.worksheets.map((w) => w.name)).toEqual(['Информация', 'Данные', 'Листок']);
    expect(back.worksheets[0].getCell('A1').font?.size).toBe(14);
    expect(back.worksheets[1].rowCount).toBe(rows.length + 1);
    expect(back.worksheets[2].getCell('B4').value).toBe(4);
  });

  it('names columns and escapes texts as the format wants', () => {
    expect([0, 25, 26, 701, 702].map(columnName)).toEqual(['A', 'Z', 'AA', 'ZZ', 'AAA']);
    expect(xmlText(`a<b>&"c"'\u0002\t`)).toBe('a&lt;b&gt;&amp;&quot;c&quot;&apos;\t');
  });
});
