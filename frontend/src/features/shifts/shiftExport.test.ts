import { describe, expect, it } from 'vitest';
import * as ExcelNs from 'exceljs';
import type { ShiftData, ShiftDispenserData, ShiftEntity } from '@/api/records';
import { shiftDocument, shiftFile, shiftPrintHtml, volumeDifferences } from '@/features/shifts/shiftExport';

const spaced = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

const nozzle = (name: string, address: string, shiftVolume: number): ShiftDispenserData => ({
  dispenser_name: name,
  nozzle_addres: address,
  shift_volume: shiftVolume,
  shift_amount: shiftVolume,
  total_volume: 500000,
  total_amount: 0,
  calc_volume: 500000,
  calc_amount: 0,
});

const tank = (number: number, gas: string, volume: number, nozzles: ShiftDispenserData[] = []): ShiftData => ({
  number,
  gas,
  temperature: 15.25,
  density: 0.7456,
  level_current: 1200.5,
  volume_current: volume,
  level_water: 3,
  volume_water: 1.5,
  level_measure: 0,
  level_water_measure: 0,
  volume_gas_calc: 0,
  volume_gas_measure: 0,
  volume_gas_corr: 0,
  dispensers_data: nozzles,
});

const user = (full_name: string) => ({ id: full_name, username: full_name.toLowerCase(), full_name }) as ShiftEntity['user_open'];

const closedShift: ShiftEntity = {
  id: '0f3e9a7c-1111-2222-3333-44445555abcd12ef',
  d_open: '2025-05-01T06:00:05Z',
  d_close: '2025-05-01T14:30:10Z',
  user_open: user('Иван Петров'),
  user_close: user('Анна Смирнова'),
  data_open: [tank(1, 'АИ-92', 10000), tank(2, 'ДТ', 8000), tank(3, 'АИ-95', 5000)],
  // Tank 3 was not read at closing; tank 1 gave 250 l through two nozzles.
  data_close: [tank(1, 'АИ-92', 9750, [nozzle('ТРК 1', '1', 15000), nozzle('ТРК 2', '1', 10000)]), tank(2, 'ДТ', 8000)],
} as ShiftEntity;

describe('the volume each tank lost over the shift', () => {
  it('is opening − closing per tank matched by number, with what its pumps gave out', () => {
    expect(volumeDifferences(closedShift.data_open ?? [], closedShift.data_close ?? [])).toEqual([
      { tank: 1, gas: 'АИ-92', start: 10000, end: 9750, difference: 250, dispensed: 250 },
      { tank: 2, gas: 'ДТ', start: 8000, end: 8000, difference: 0, dispensed: 0 },
    ]);
  });
});

describe('the shift document', () => {
  it('names the file and the title by the last 8 characters of the id and lists the facts', () => {
    const doc = shiftDocument(closedShift, new Date('2025-05-02T10:00:00Z'));
    expect(doc.filename).toBe('shift_detail_abcd12ef');
    expect(doc.title).toBe('Детальный отчёт по смене #abcd12ef');
    const facts = Object.fromEntries(doc.facts);
    expect(facts['Статус']).toBe('Закрыта');
    expect(facts['Длительность']).toBe('8 ч 30 мин');
    expect(facts['Время открытия']).toMatch(/^\d\d\.05\.2025 \d\d:00:05$/);
    expect(facts['Открыл']).toBe('Иван Петров');
    expect(facts['Закрыл']).toBe('Анна Смирнова');
    expect(doc.nozzleGroups.map((g) => g.tank.number)).toEqual([1]);
  });

  it('of an open shift says it is ongoing, with no closer and no differences', () => {
    const doc = shiftDocument({ ...closedShift, d_close: null, user_close: null, data_close: null });
    const facts = Object.fromEntries(doc.facts);
    expect(facts['Статус']).toBe('Открыта');
    expect(facts['Длительность']).toBe('В процессе');
    expect(facts['Время закрытия']).toBe('-');
    expect(facts['Закрыл']).toBe('-');
    expect(doc.differences).toBeNull();
  });

  it('prints every section with the texts of the shift escaped and a gain marked "+"', () => {
    const hostile: ShiftEntity = { ...closedShift, user_open: user('<img src=x onerror=alert(1)>') };
    const html = spaced(shiftPrintHtml(shiftDocument(hostile)));
    expect(html).not.toContain('<img');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    for (const heading of ['Данные на открытие смены', 'Данные на закрытие смены', 'Данные ТРК - Резервуар № 1 (АИ-92)', 'Разница объёмов'])
      expect(html).toContain(heading);
    expect(html).toContain('<td class="num">+250,00</td>');
    // The printed tanks also show the water; the pump rows their total volume (÷ 100).
    expect(html).toContain('Объём воды, л');
    expect(html).toContain('<td class="num">5 000,00</td>');
  });
});

describe('the shift workbook', () => {
  it('holds the facts, both tank tables, the differences and every pump row as numbers', async () => {
    const bytes = await shiftFile(shiftDocument(closedShift), 'xlsx');
    const Excel = (ExcelNs as unknown as { default?: typeof ExcelNs }).default ?? ExcelNs;
    const wb = new Excel.Workbook();
    await wb.xlsx.load(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    expect(wb.worksheets).toHaveLength(1);
    const rows: unknown[][] = [];
    wb.worksheets[0]?.eachRow({ includeEmpty: false }, (r) => rows.push((r.values as unknown[]).slice(1)));
    const after = (heading: string, n: number) => {
      const i = rows.findIndex((r) => r[0] === heading);
      expect(i, heading).toBeGreaterThanOrEqual(0);
      return rows.slice(i + 2, i + 2 + n);
    };
    expect(rows[0]).toEqual(['Детальный отчёт по смене #abcd12ef']);
    expect(rows).toContainEqual(['Параметр', 'Значение']);
    expect(after('Данные на открытие смены', 1)).toEqual([[1, 'АИ-92', 15.3, 0.746, 1200.5, 10000]]);
    expect(after('Разница объёмов', 2)).toEqual([
      [1, 'АИ-92', 10000, 9750, 250, 250],
      [2, 'ДТ', 8000, 8000, 0, 0],
    ]);
    expect(after('Данные ТРК', 2)).toEqual([
      [1, 'АИ-92', 'ТРК 1', '1', 150, 15000],
      [1, 'АИ-92', 'ТРК 2', '1', 100, 10000],
    ]);
  });
});
