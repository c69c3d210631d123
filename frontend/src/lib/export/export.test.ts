// The document export's cell forms, CSV, workbook and printed page, read back.
import { describe, expect, it } from 'vitest';
import * as ExcelNs from 'exceljs';
import { buildCsv } from '@/lib/export/csv';
import { buildJson } from '@/lib/export/json';
import { buildXlsx } from '@/lib/export/xlsx';
import { buildPrintHtml } from '@/lib/export/print';
import { csvField, csvValue, excelValue, exportFileName, numberFromText, sheetName, valueAt } from '@/lib/export/values';
import { exportData } from '@/lib/export';
import type { ExportColumn } from '@/lib/export/types';

type Row = Record<string, unknown>;
const col = (key: string, more: Partial<ExportColumn<Row>> = {}): ExportColumn<Row> => ({ key, header: key, ...more });

describe('cell values', () => {
  it.each([
    ['a currency "1.5" takes the decimal comma', col('v', { dataType: 'currency' }), { v: '1.5' }, '1,5'],
    ['a number keeps only its first point as a comma', col('v', { dataType: 'number' }), { v: 1234.25 }, '1234,25'],
    ['an empty numeric value is an empty cell', col('v', { dataType: 'integer' }), { v: null }, ''],
    ['a nested key is followed', col('client.name'), { client: { name: 'ООО "Ромашка"' } }, 'ООО "Ромашка"'],
    ['a formatter gives the text', col('v', { formatter: (v) => `#${String(v)}` }), { v: 7 }, '#7'],
    ['a text that a spreadsheet would run is kept as text', col('v'), { v: '=HYPERLINK("x")' }, '\'=HYPERLINK("x")'],
    ['a negative number in a text column stays as it is', col('v'), { v: '-5' }, '-5'],
  ])('%s', (_name, column, row, expected) => {
    expect(csvValue(column, row)).toBe(expected);
  });

  it('quotes a field with ";", quotes or line breaks, doubling the quotes', () => {
    expect(csvField('a;b')).toBe('"a;b"');
    expect(csvField('say "hi"')).toBe('"say ""hi"""');
    expect(csvField('two\nlines')).toBe('"two\nlines"');
    expect(csvField('plain')).toBe('plain');
  });

  it('reads formatted numbers for Excel and keeps texts', () => {
    expect(numberFromText('12\u00a0500,50')).toBe(12500.5);
    expect(numberFromText('1 234')).toBe(1234);
    expect(numberFromText('#12')).toBeNull();
    expect(excelValue(col('v', { formatter: (v) => `${String(v)} сум` }), { v: 5 })).toBe('5 сум');
    expect(excelValue(col('v', { dataType: 'percent' }), { v: 25 })).toBe(0.25);
    expect(excelValue(col('v', { dataType: 'integer' }), { v: 'x' })).toBe(0);
    expect(valueAt({ a: { b: null } }, 'a.b.c')).toBeUndefined();
  });

  it('names files with the UTC date and sheets within 31 characters', () => {
    expect(exportFileName('client_report', 'csv', true, new Date('2025-05-01T23:30:00Z'))).toBe('client_report_2025-05-01.csv');
    expect(exportFileName('x', 'pdf', false)).toBe('x.pdf');
    expect(sheetName('Очень длинное название отчёта за период')).toBe('Очень длинное название отчёта з');
    expect(sheetName('Итого: 1/2')).toBe('Итого  1 2');
  });
});

describe('files', () => {
  const rows: Row[] = [
    { name: 'Лимонад; 0,5', price: 12000.5, count: 2 },
    { name: 'Вода', price: 3000, count: 1 },
  ];
  const columns = [col('name', { header: 'Название' }), col('price', { header: 'Цена', dataType: 'currency' }), col('count', { header: 'Кол-во', dataType: 'integer' })];

  it('writes the CSV with a byte-order mark, a header and ";" between fields', async () => {
    const progress: number[] = [];
    const text = await buildCsv(rows, columns, true, (done) => progress.push(done));
    expect(text).toBe('\uFEFFНазвание;Цена;Кол-во\n"Лимонад; 0,5";12000,5;2\nВода;3000;1');
    expect(progress.at(-1)).toBe(2);
    expect(await buildCsv(rows, columns, false)).toBe('\uFEFF"Лимонад; 0,5";12000,5;2\nВода;3000;1');
  });

  it('writes the JSON with the rows unchanged and their count', () => {
    const parsed = JSON.parse(buildJson(rows, 'Отчёт', { Период: 'май' }, new Date('2025-05-01T00:00:00Z'))) as Record<string, unknown>;
    expect(parsed).toEqual({ title: 'Отчёт', exportedAt: '2025-05-01T00:00:00.000Z', metadata: { Период: 'май' }, count: 2, data: rows });
  });

  it('writes a workbook with the information sheet, a styled header and typed cells', async () => {
    const bytes = await buildXlsx(rows, 'Обороты по товарам за очень длинный период', columns, { Период: '01.05.2025' });
    const Excel = (ExcelNs as unknown as { default?: typeof ExcelNs }).default ?? ExcelNs;
    const wb = new Excel.Workbook();
    await wb.xlsx.load(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    expect(wb.worksheets.map((w) => w.name)).toEqual(['Информация', 'Обороты по товарам за очень дли']);
    const info = wb.worksheets[0];
    expect(info?.getCell('A1').value).toBe('Обороты по товарам за очень длинный период');
    expect(info?.getCell('A3').value).toBe('Период');
    const data = wb.worksheets[1];
    const head = data?.getRow(1);
    expect(head?.values).toEqual([undefined, 'Название', 'Цена', 'Кол-во']);
    expect(head?.getCell(1).font?.bold).toBe(true);
    expect((head?.getCell(1).fill as { fgColor?: { argb?: string } }).fgColor?.argb).toBe('FFD9E1F2');
    expect(data?.getCell('B2').value).toBe(12000.5);
    expect(data?.getCell('B2').numFmt).toBe('0.00');
    expect(data?.getCell('C2').numFmt).toBe('0');
    expect(data?.getCell('A2').value).toBe('Лимонад; 0,5');
  });

  it('answers an unknown format as a failure', async () => {
    expect(await exportData(rows, { filename: 'x', columns }, 'rtf')).toEqual({ success: false, error: 'Unknown format: rtf' });
  });
});

describe('printed page', () => {
  const columns = [col('name', { header: 'Название <b>' }), col('sum', { header: 'Сумма', align: 'right' })];

  it('escapes every text from the rows and the description', () => {
    const html = buildPrintHtml([{ name: '<img src=x onerror=alert(1)>', sum: '5' }], {
      filename: 'x',
      title: 'Отчёт <script>',
      subtitle: '"кавычки"',
      metadata: { 'Клиент <i>': '</div>' },
      footerText: '<b>низ</b>',
      columns,
    });
    expect(html).not.toMatch(/<img|<script>|<i>|<b>низ/);
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('<title>Отчёт &lt;script&gt;</title>');
    expect(html).toContain('<td style="text-align:right">5</td>');
    expect(html).toContain('Записей: 1');
    expect(html).toContain("Content-Security-Policy");
  });

  it('keeps the markup of the pre-table and custom fragments without scripts or handlers', () => {
    const pre = buildPrintHtml([], { filename: 'x', columns, preTableHTML: '<h3 onclick="x()">Сводка</h3><script>alert(1)</script>' });
    expect(pre).toContain('<h3>Сводка</h3>');
    expect(pre).not.toMatch(/onclick|alert\(1\)/);
    const custom = buildPrintHtml([], { filename: 'x', columns, customHTML: '<table><tr><td>1</td></tr></table><iframe src="x"></iframe>' });
    expect(custom).toContain('<td>1</td>');
    expect(custom).not.toContain('<iframe');
    expect(custom).not.toContain('Записей');
  });
});
