import { describe, expect, it } from 'vitest';
import type { DispenserEntity, DispenserFuelingState, OrderEntity } from '@/api/records';
import { defaultDispenser } from '@/features/dispensers/dispenserStore';
import { nextMonitorNumber } from '@/features/dispensers/monitorWindow';
import { DEFAULT_MONITOR_COLUMNS, monitorColumns, monitorRow, selectionMap } from '@/features/dispensers/monitorModel';

const kMonitorIdle: DispenserFuelingState = {
  nozzle_down: true, pause: false, start: false, card: false, kb_control: false, kb_preset: false, is_error: false, authorized: false,
};
const kMonitorNow = Date.parse('2026-12-17T10:00:00Z');

function monitorPump(more: Partial<DispenserEntity> = {}): DispenserEntity {
  const nozzle = (id: string, product: string) =>
    ({ id, address: Number(id.slice(1)), dispenser_id: 'd1', tank: { name: `Tank ${product}`, product: { short_name: product, sale_price: 12500 } } }) as never;
  return { ...defaultDispenser(), id: 'd1', name: 'ТРК 1', state: 'Active', nozzles: [nozzle('n1', 'АИ-92'), nozzle('n3', 'ДТ')], fueling_state: { ...kMonitorIdle }, ...more };
}

function monitorOrder(fo: Record<string, unknown>, item: Record<string, unknown> = {}): OrderEntity {
  return { id: 'o1', fueling_order_item_id: 'l1', items: [{ id: 'l1', discount: 0, discounts: [], ...item, fueling_order: { nozzle_id: 'n1', volume: 0, amount: 0, ...fo } }] } as unknown as OrderEntity;
}

const base = { orders: [] as OrderEntity[], live: undefined, online: true, selection: undefined, now: kMonitorNow };

describe('monitor rows', () => {
  it.each([
    ['offline', { online: false }, {}, 'offline'],
    ['an error code', {}, { error: 'E01Sensor' }, 'error'],
    ['settling a second past quiet', {}, { settling: { quiet_until: new Date(kMonitorNow - 1000).toISOString(), last_seen: '', volume: 1, amount: 1 } }, 'settling'],
    ['pouring', {}, { fueling_state: { ...kMonitorIdle, start: true } }, 'fueling'],
    ['a lifted nozzle', {}, { fueling_state: { ...kMonitorIdle, nozzle_down: false } }, 'nozzle_up'],
    ['an order waiting', { orders: [monitorOrder({})] }, {}, 'ready'],
    ['nothing', {}, {}, 'idle'],
  ])('%s → %s', (_n, more, pump, status) => {
    expect(monitorRow({ ...base, ...more, dispenser: monitorPump(pump as Partial<DispenserEntity>) }).status).toBe(status);
  });

  it("shows the main window's nozzle at once, else the dispenser's own, else the first", () => {
    const pump = monitorPump({ selected_nozzle_id: 'n1' });
    expect(monitorRow({ ...base, dispenser: pump, selection: { d1: 'n3' } }).nozzle?.id).toBe('n3');
    expect(monitorRow({ ...base, dispenser: pump }).nozzle?.id).toBe('n1');
    expect(monitorRow({ ...base, dispenser: monitorPump(), selection: { d1: null } }).nozzle?.id).toBe('n1');
  });

  it('figures take the larger of order and pump, progress follows the dose, discounts come from the line', () => {
    const orders = [monitorOrder({ volume: 3, amount: 50000, preset_type: 'Amount', preset_amount: 100000 }, { discount: 1500, discounts: [{ name: 'Утро' }] })];
    const row = monitorRow({ ...base, orders, live: { volume: 4, amount: 40000 }, dispenser: monitorPump() });
    expect([row.volume, row.amount, row.progress, row.dose, row.discount, row.discountNames]).toEqual([4, 50000, 0.5, { type: 'Amount', value: 100000 }, 1500, ['Утро']]);
    expect(monitorRow({ ...base, dispenser: monitorPump() })).toMatchObject({ volume: null, amount: null, progress: null, dose: null });
  });

  it('columns fall back to the default list; unknown keys are dropped', () => {
    expect(monitorColumns(undefined)).toEqual(DEFAULT_MONITOR_COLUMNS);
    expect(monitorColumns(['status', 'bogus', 'volume'])).toEqual(['status', 'volume']);
    // Repeats are dropped (a repeated key drew a column twice); nothing known left shows the name.
    expect(monitorColumns(['volume', 'bogus', 'volume'])).toEqual(['volume']);
    expect(monitorColumns([])).toEqual(['name']);
    expect(monitorColumns(['bogus'])).toEqual(['name']);
    expect(selectionMap([monitorPump({ selected_nozzle_id: 'n3' })])).toEqual({ d1: 'n3' });
  });
});

describe('monitor window numbers', () => {
  it.each([
    [['main'], 2, 1],
    [['main', 'dispenser-monitor-1'], 2, 2],
    [['main', 'dispenser-monitor-1', 'dispenser-monitor-2'], 2, null],
    [['main', 'dispenser-monitor-2'], 2, 1],
    [['main', ...[1, 2, 3, 4, 5, 6].map((n) => `dispenser-monitor-${n}`)], 9, null],
  ])('open %j with limit %s → %s', (labels, limit, n) => {
    expect(nextMonitorNumber(labels, limit)).toBe(n);
  });
});
