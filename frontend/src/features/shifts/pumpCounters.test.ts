import { describe, expect, it } from 'vitest';
import type { DispenserEntity, ShiftData, TankEntity } from '@/api/records';
import { defaultDispenser, type NozzleTotalsEntry } from '@/features/dispensers/dispenserStore';
import { rowsFromTanks } from '@/features/shifts/shiftModel';
import { pumpRows } from '@/features/shifts/pumpCounters';

const kCounterTanks = [{ id: 't92', name: 'АИ-92', balance: 0 }, { id: 'tdt', name: 'ДТ', balance: 0 }] as TankEntity[];

function counterPump(id: string, name: string, protocol: string, nozzles: [string, number, string][], type = 'FuelLiquid'): DispenserEntity {
  return {
    ...defaultDispenser(),
    id,
    name,
    dispenser_type: type,
    port: { protocol } as never,
    nozzles: nozzles.map(([nid, address, tank_id]) => ({ id: nid, address, tank_id, dispenser_id: id })) as never,
  } as DispenserEntity;
}

const totalsOf = (id: string, totalVolume: number, totalAmount: number, shiftVolume = 0, shiftAmount = 0): NozzleTotalsEntry =>
  ({ dispenserId: null, nozzleId: id, totalVolume, totalAmount, shiftVolume, shiftAmount, lastUpdated: '' });

const kPumps = [
  counterPump('d1', 'ТРК 1', 'Sanki', [['n1', 1, 't92'], ['n2', 2, 'tdt']]),
  counterPump('d2', '', 'Shelf', [['n3', 2, 't92'], ['n4', 4, 't92']]),
  counterPump('ev', 'EV', 'Ocpp', [['c1', 9, 't92']], 'EvCharger'),
];
const kTotals = { n1: totalsOf('n1', 133450, 1000000, 700, 9000), n2: totalsOf('n2', 5000, 60000, 100, 1200), n3: totalsOf('n3', 900, 10000), c1: totalsOf('c1', 1, 1) };
const withShiftTotals = (p: string | null | undefined) => (p === 'Sanki' ? true : p === 'Shelf' ? false : null);

describe('pump counters in the shift dialogs', () => {
  it('opening: every fuel nozzle of the tank with totals, with the pump shift counters', () => {
    const { rows, issues } = pumpRows({ tanks: kCounterTanks, rows: rowsFromTanks(kCounterTanks), dispensers: kPumps, totals: kTotals, closing: false, shiftTotals: withShiftTotals });
    expect(rows[0]?.dispensers_data?.map((d) => [d.dispenser_name, d.nozzle_addres, d.shift_volume, d.total_volume, d.calc_amount])).toEqual([
      ['ТРК 1', '1', 700, 133450, 1000000],
      ['Dispenser d2', '2', 0, 900, 10000],
    ]);
    expect(rows[1]?.dispensers_data?.map((d) => d.nozzle_addres)).toEqual(['2']);
    expect(issues).toEqual([]);
  });

  const opening = (volume: number, amount: number): ShiftData[] => [
    { ...rowsFromTanks(kCounterTanks)[0], dispensers_data: [{ dispenser_name: 'x', nozzle_addres: '2', shift_volume: 0, shift_amount: 0, total_volume: volume, total_amount: amount, calc_volume: 0, calc_amount: 0 }] },
  ];
  it.each([
    ['the difference to the opening snapshot', opening(800, 4000), [100, 6000], []],
    ['no opening row', [] as ShiftData[], [0, 0], ['no_open_snapshot']],
    ['a counter below the opening one', opening(1000, 4000), [0, 0], ['counter_rolled_back']],
  ])('closing a pump without shift counters: %s', (_n, dataOpen, figures, issueNames) => {
    const { rows, issues } = pumpRows({ tanks: kCounterTanks, rows: rowsFromTanks(kCounterTanks), dispensers: kPumps, totals: kTotals, closing: true, dataOpen, shiftTotals: withShiftTotals });
    const d2 = rows[0]?.dispensers_data?.find((d) => d.dispenser_name === 'Dispenser d2');
    expect([d2?.shift_volume, d2?.shift_amount]).toEqual(figures);
    expect(issues.map((i) => i.issue)).toEqual(issueNames);
    expect(rows[0]?.dispensers_data?.find((d) => d.dispenser_name === 'ТРК 1')?.shift_volume).toBe(700);
  });
});
