import { beforeEach, describe, expect, it } from 'vitest';
import type { MovementTotals, ShiftCloseBlocker, ShiftData, TankEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, failure, ok } from '@/test/fakeTransport';
import { formatCentilitres } from '@/lib/format';
import { useShiftStore } from '@/features/shifts/store';
import { blockedCloseText, blockerText, countersSinceOpening, moneyBoxes, readingValue, rowsFromTanks, shiftFilterOf } from '@/features/shifts/shiftModel';

const spaced = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

describe('what blocks a shift close', () => {
  const blocker = (fields: Partial<ShiftCloseBlocker>): ShiftCloseBlocker => ({ reason: 'Unpaid', dispenser: null, nozzle: null, summ: 0, ...fields });
  it.each([
    ['an unpaid order on a nozzle', blocker({ dispenser: 'ТРК 1', nozzle: 2, summ: 125000 }), 'ТРК 1, рукав 2 — заказ на 125 000 не рассчитан'],
    ['a pour in progress', blocker({ reason: 'Pouring', dispenser: 'ТРК 1', nozzle: 1 }), 'ТРК 1, рукав 1 — идёт налив'],
    ['an open fuelling on a dispenser without nozzle', blocker({ reason: 'FuelingOpen', dispenser: 'ТРК 3' }), 'ТРК 3 — заправка не завершена'],
    ['an order without dispenser, rounded', blocker({ summ: 4999.6 }), 'заказ без колонки — заказ на 5 000 не рассчитан'],
  ] as const)('%s', (_name, b, text) => {
    expect(spaced(blockerText(b))).toBe(text);
  });

  it('the toast lists every blocker joined by "; "', () => {
    const text = spaced(blockedCloseText([blocker({ dispenser: 'ТРК 1', nozzle: 2, summ: 125000 }), blocker({ reason: 'Pouring', dispenser: 'ТРК 2', nozzle: 1 })]));
    expect(text).toContain('Смену нельзя закрыть: ТРК 1, рукав 2 — заказ на 125 000 не рассчитан; ТРК 2, рукав 1 — идёт налив.');
  });
});

describe('shift counters of a pump without its own', () => {
  const opening: ShiftData[] = [
    { ...rowsFromTanks([{ name: 'АИ-92', balance: 0 } as TankEntity])[0], dispensers_data: [] },
    {
      ...rowsFromTanks([{ name: 'АИ-95', balance: 0 } as TankEntity])[0],
      dispensers_data: [
        { dispenser_name: 'ТРК 1', nozzle_addres: '2', shift_volume: 0, shift_amount: 0, total_volume: 123450, total_amount: 1000000, calc_volume: 123450, calc_amount: 1000000 },
      ],
    },
  ];
  it.each([
    ['the difference from the opening row of any tank', '2', 133450, 1120000, { shift_volume: 10000, shift_amount: 120000, issue: null }],
    ['no opening row', '7', 133450, 1120000, { shift_volume: 0, shift_amount: 0, issue: 'no_open_snapshot' }],
    ['a counter below its opening value', '2', 123000, 1120000, { shift_volume: 0, shift_amount: 0, issue: 'counter_rolled_back' }],
    ['money below its opening value', '2', 133450, 999999, { shift_volume: 0, shift_amount: 0, issue: 'counter_rolled_back' }],
  ] as const)('%s', (_name, address, volume, amount, expected) => {
    expect(countersSinceOpening(address, volume, amount, opening)).toEqual(expected);
  });

  it('shows 123 450 → 133 450 hundredths as 100.00 litres', () => {
    expect(spaced(formatCentilitres(countersSinceOpening('2', 133450, 1000000, opening).shift_volume))).toBe('100,00');
  });
});

describe('readings rows and the shift list', () => {
  it('one row per tank numbered from 1, every value 0 but the computed volume', () => {
    const rows = rowsFromTanks([{ name: 'АИ-92', balance: '1200.5' } as TankEntity, { name: 'ДТ', balance: 'x' } as TankEntity]);
    expect(rows.map((r) => [r.number, r.gas, r.volume_gas_calc, r.temperature, r.level_current])).toEqual([
      [1, 'АИ-92', 1200.5, 0, 0],
      [2, 'ДТ', 0, 0, 0],
    ]);
    expect([readingValue(''), readingValue('15.3'), readingValue('abc')]).toEqual([0, 15.3, 0]);
  });

  it('a user filter is sent as the opener only; a date range as the opening period', () => {
    expect(shiftFilterOf({ user_id: 'u-1' })).toEqual({ id: null, user_open_id: 'u-1', user_close_id: null, d_open: null, d_close: null });
    const period = shiftFilterOf({ date_start: '2024-05-01', date_end: '2024-05-02' }).d_open;
    expect(period).toEqual([new Date(2024, 4, 1).toISOString(), new Date(2024, 4, 2, 23, 59, 59, 999).toISOString()]);
  });

  let transport: FakeTransport;
  beforeEach(() => {
    transport = new FakeTransport();
    setTransport(transport);
    useShiftStore.setState({ currentShift: null, shifts: [] });
  });

  it('opening keeps the answer as the current shift and reloads the list; closing clears it', async () => {
    const shift = { id: 's-1', d_open: '2024-05-01T06:00:00Z', data_open: [] };
    transport
      .answer('open_shift', envelope(shift))
      .answer('close_shift', envelope({ ...shift, d_close: '2024-05-01T18:00:00Z' }))
      .answer('get_shifts', envelope({ items: [shift], page: 1, count: 1, limit: 25, pageCount: 1 }));
    await useShiftStore.getState().loadShifts({ filters: { user_id: 'u-1' } });
    await useShiftStore.getState().openShift({ data: [] });
    expect(useShiftStore.getState().currentShift?.id).toBe('s-1');
    await useShiftStore.getState().closeShift({ data: [] });
    expect(useShiftStore.getState().currentShift).toBeNull();
    expect(transport.commands()).toEqual(['get_shifts', 'open_shift', 'get_shifts', 'close_shift', 'get_shifts']);
    expect(transport.calls[0]?.args?.params).toMatchObject({ sort_field: 'DOpen', sort_order: 'Desc', filters: { user_open_id: 'u-1', user_close_id: null } });
  });

  const pump = (id: string, protocol: string, nozzles: string[], fields: Record<string, unknown> = {}) => ({
    id, name: `ТРК ${id}`, dispenser_type: 'Fuel', state: 'Active', port: { protocol }, nozzles: nozzles.map((n, i) => ({ id: n, address: i + 1 })), ...fields,
  });
  const blocked = { reason: 'Pouring', dispenser: 'ТРК 1', nozzle: 1, summ: 0 };
  it.each([
    ['a pour holds the close: nothing is cleared or closed', [blocked], [], [], ['get_shift_close_blockers']],
    [
      'the counters are cleared where the protocol can, one failure is named, and the shift closes',
      [],
      [pump('1', 'Gilbarco', ['n-1', 'n-bad']), pump('2', 'Tokheim', ['n-3']), pump('3', 'Gilbarco', ['n-4'], { state: 'Inactive' }), pump('4', '', ['n-5'], { dispenser_type: 'EvCharger' })],
      ['ТРК 1 / 2'],
      ['get_shift_close_blockers', 'get_dispensers', 'get_protocol_capabilities', 'clear_shift_total', 'clear_shift_total', 'get_protocol_capabilities', 'csms_reset_ev_shifts', 'close_shift', 'get_shifts'],
    ],
    [
      'a station without an EV charger asks the charging service nothing',
      [],
      [pump('2', 'Tokheim', ['n-3'])],
      [],
      ['get_shift_close_blockers', 'get_dispensers', 'get_protocol_capabilities', 'close_shift', 'get_shifts'],
    ],
    [
      'a refused EV counter reset does not hold the close',
      [],
      [pump('4', '', ['n-5'], { dispenser_type: 'EvCharger' })],
      [],
      ['get_shift_close_blockers', 'get_dispensers', 'csms_reset_ev_shifts', 'close_shift', 'get_shifts'],
      false,
    ],
  ])('%s', async (_name, blockers, dispensers, failedNozzles, commands, evResetAnswers = true) => {
    transport
      .answer('get_shift_close_blockers', envelope(blockers))
      .answer('get_dispensers', envelope(dispensers))
      .answer('get_protocol_capabilities', (args) => envelope({ clear_shift_totals: (args?.params as { protocol: string }).protocol === 'Gilbarco' }))
      .answer('clear_shift_total', (args) => ((args?.params as { nozzle_id: string }).nozzle_id === 'n-bad' ? failure({ message: 'no answer' }) : envelope(null)))
      .answer('csms_reset_ev_shifts', evResetAnswers ? ok('ok') : { ok: false, value: 'Failed to reset EV shifts: offline' })
      .answer('close_shift', envelope({ id: 's-1', d_open: '2024-05-01T06:00:00Z', d_close: '2024-05-01T18:00:00Z', data_open: [] }))
      .answer('get_shifts', envelope({ items: [], page: 1, count: 0, limit: 25, pageCount: 0 }));
    const outcome = await useShiftStore.getState().closeShiftChecked({ data: [] });
    expect(outcome.kind === 'closed' ? outcome.failedNozzles : outcome.blockers).toEqual(blockers.length > 0 ? blockers : failedNozzles);
    expect(transport.commands()).toEqual(commands);
  });

  it('a second open or close while the first is on its way sends nothing more', async () => {
    const shift = { id: 's-1', d_open: '2024-05-01T06:00:00Z', data_open: [] };
    const release = transport.hold();
    transport
      .answer('open_shift', envelope(shift))
      .answer('close_shift', envelope({ ...shift, d_close: '2024-05-01T18:00:00Z' }))
      .answer('get_shifts', envelope({ items: [], page: 1, count: 0, limit: 25, pageCount: 0 }));
    const opens = [useShiftStore.getState().openShift({ data: [] }), useShiftStore.getState().openShift({ data: [] })];
    release();
    const [a, b] = await Promise.all(opens);
    expect(a).toBe(b);
    await Promise.all([useShiftStore.getState().closeShift({ data: [] }), useShiftStore.getState().closeShift({ data: [] })]);
    expect(transport.commands()).toEqual(['open_shift', 'get_shifts', 'close_shift', 'get_shifts']);
  });
});

describe("a shift's money by order type", () => {
  it('keeps the kinds that moved money or tax, in the summary order, with their sums', () => {
    const totals = { saleSum: 22000, saleTax: 0, saleDispenserSum: 0, saleDispenserTax: 0, incomeSum: 0, incomeTax: 120, outcomeSum: '500', outcomeTax: 0, returnsSum: 0, returnsTax: 0 } as unknown as MovementTotals;
    expect(moneyBoxes(totals).map((b) => [b.key, b.sum, b.tax])).toEqual([
      ['sale', 22000, 0],
      ['purchase', 0, 120],
      ['return_provider', 500, 0],
    ]);
    expect(moneyBoxes(null)).toEqual([]);
  });
});
