import { beforeEach, describe, expect, it } from 'vitest';
import type { DispenserEntity, DispenserFuelingState } from '@/api/records';
import {
  EMPTY_DISPENSER_DATA, abortSteps, createCommStatusDelay, defaultDispenser, fuelingStateName, inSettleWindow, isBusy,
  isStoppable, reduceHubEvent, settleProgress, useDispenserStore, type DispenserData,
} from '@/features/dispensers/dispenserStore';
import { useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope } from '@/test/fakeTransport';

const kFlags: DispenserFuelingState = {
  nozzle_down: true, pause: false, start: false, card: false, kb_control: false, kb_preset: false, is_error: false, authorized: false,
};

function pumpRecord(id: string, base_address: number, nozzleIds: string[], more: Partial<DispenserEntity> = {}): DispenserEntity {
  return {
    ...defaultDispenser(),
    id,
    name: `ТРК ${id}`,
    base_address,
    state: 'Active',
    nozzles: nozzleIds.map((n, i) => ({ id: n, address: i + 1, dispenser_id: id, device_id: '', created_at: '', updated_at: '', version: 0 })),
    fueling_state: { ...kFlags },
    ...more,
  };
}

const kNow = Date.parse('2026-12-17T10:00:00Z');

function stationData(more: Partial<DispenserData> = {}): DispenserData {
  return {
    ...EMPTY_DISPENSER_DATA,
    dispensers: [pumpRecord('d1', 1, ['n1', 'n2']), pumpRecord('ev', 9, ['c1'], { dispenser_type: 'EvCharger' })],
    ...more,
  };
}

const serial = (nozzle: string | null, side: string | null, answer: unknown) => ({ DispenserSerial: { BS: [{ nozzle, side }, answer] } });

/** Applies events one after another as the store does; returns the final data and how many changed it. */
function runEvents(start: DispenserData, events: unknown[], now = kNow) {
  let s = start;
  let changes = 0;
  for (const e of events) {
    const change = reduceHubEvent(s, e, now);
    if (change) {
      s = { ...s, ...change };
      changes += 1;
    }
  }
  return { s, changes };
}

describe('fuelling state names and derived tests', () => {
  it.each([
    ['no state', null, 'idle'],
    ['error wins over everything', { ...kFlags, is_error: true, start: true }, 'fault'],
    ['start and pause', { ...kFlags, start: true, pause: true }, 'paused'],
    ['start', { ...kFlags, start: true }, 'fueling'],
    ['authorized', { ...kFlags, authorized: true, nozzle_down: false }, 'authorized'],
    ['nozzle hung', kFlags, 'idle'],
    ['nozzle lifted', { ...kFlags, nozzle_down: false }, 'nozzle_up'],
  ] as const)('%s → %s', (_n, flags, name) => {
    expect(fuelingStateName(flags)).toBe(name);
  });

  it('stoppable, busy and abort steps follow the name and the protocol', () => {
    expect(isStoppable('fueling', true)).toBe(true);
    expect(isStoppable('fueling', false)).toBe(false);
    expect(isStoppable('nozzle_up', true)).toBe(false);
    expect(isBusy('nozzle_up')).toBe(true);
    expect(isBusy('idle')).toBe(false);
    expect(abortSteps(true, true)).toEqual(['stop_pump', 'close_order']);
    expect(abortSteps(false, true)).toEqual(['close_order']);
    expect(abortSteps(false, false)).toEqual([]);
  });

  it('the settle window lasts 3 s past quiet_until, its bar falls over 5 s', () => {
    const settling = { quiet_until: new Date(kNow - 1000).toISOString(), last_seen: '', volume: 1, amount: 1 };
    expect(inSettleWindow(settling, kNow)).toBe(true);
    expect(inSettleWindow(settling, kNow + 1999)).toBe(true);
    expect(inSettleWindow(settling, kNow + 2000)).toBe(false);
    expect(settleProgress(settling, kNow)).toBe(0);
    const ahead = { ...settling, quiet_until: new Date(kNow + 2500).toISOString() };
    expect(settleProgress(ahead, kNow)).toBe(0.5);
    expect(inSettleWindow(null, kNow)).toBe(false);
  });
});

describe('HubEvent reduction', () => {
  it('Dispenser replaces the stored one unless equal field by field; unknown ids change nothing', () => {
    const s = stationData();
    const same = JSON.parse(JSON.stringify(s.dispensers[0])) as DispenserEntity;
    expect(reduceHubEvent(s, { Dispenser: same }, kNow)).toBeNull();
    expect(reduceHubEvent(s, { Dispenser: { ...same, id: 'nobody' } }, kNow)).toBeNull();
    const renamed = reduceHubEvent(s, { Dispenser: { ...same, name: 'Новая' } }, kNow);
    expect(renamed?.dispensers?.[0]?.name).toBe('Новая');
    expect(renamed?.dispensers?.[1]).toBe(s.dispensers[1]);
  });

  it('DispenserSettling sets and clears, and an unchanged window is dropped', () => {
    const settling = { quiet_until: '2026-12-17T10:00:05Z', last_seen: '2026-12-17T10:00:00Z', volume: 10, amount: 125000 };
    const { s, changes } = runEvents(stationData(), [
      { DispenserSettling: { side: 'd1', settling } },
      { DispenserSettling: { side: 'd1', settling: { ...settling, last_seen: 'later' } } },
      { DispenserSettling: { side: 'd1', settling: null } },
      { DispenserSettling: { side: 'd1', settling: null } },
    ]);
    expect(changes).toBe(2);
    expect(s.dispensers[0]?.settling).toBeNull();
  });

  it('ReadFuelingData shows litres and money, skips repeats and EV connectors', () => {
    const { s, changes } = runEvents(stationData(), [
      serial('n2', 'd1', { ReadFuelingData: [1234, 5678] }),
      serial('n2', 'd1', { ReadFuelingData: ['1234', '5678'] }),
      serial('c1', 'ev', { ReadFuelingData: [100, 100] }),
    ]);
    expect(changes).toBe(1);
    expect(s.liveFueling).toEqual({ d1: { volume: 12.34, amount: 5678 } });
  });

  it.each([
    ['a volume in hundredths of a litre', ['Volume', 2000], { presetType: 'Volume', presetValue: 20 }],
    ['an amount as it stands', ['Amount', 50000], { presetType: 'Amount', presetValue: 50000 }],
  ])('ReadKBPreset: %s', (_n, value, dose) => {
    const { s, changes } = runEvents(stationData(), [serial('n1', 'd1', { ReadKBPreset: value }), serial('n1', 'd1', { ReadKBPreset: value })]);
    expect(changes).toBe(1);
    expect(s.nozzlePresets.n1).toEqual({ ...dose, timestamp: kNow });
  });

  it('totals start from zeros, keep the other figures, and an equal value is rewritten only once stale', () => {
    let { s } = runEvents(stationData(), [serial('n1', 'd1', { ReadTotal: [123450, 1500000] }), serial('n1', 'd1', { ReadShiftTotal: [1000, 20000] })]);
    expect(s.totals.n1).toMatchObject({ dispenserId: 'd1', totalVolume: 123450, totalAmount: 1500000, shiftVolume: 1000, shiftAmount: 20000 });
    expect(reduceHubEvent(s, serial('n1', 'd1', { ReadShiftTotal: [1000, 20000] }), kNow + 59_999)).toBeNull();
    const stale = reduceHubEvent(s, serial('n1', 'd1', { ReadShiftTotal: [1000, 20000] }), kNow + 60_000);
    expect(stale?.totals?.n1?.lastUpdated).toBe(new Date(kNow + 60_000).toISOString());
    ({ s } = runEvents(s, [serial('n2', 'd1', { ReadUnitPrice: '12500' }), serial('n2', 'd1', { ReadMoneyTotalizer: 77 }), serial('n2', 'd1', { ReadVolumeTotalizer: 88 })]));
    expect(s.unitPrices.n2).toMatchObject({ dispenserId: 'd1', price: 12500 });
    expect(s.totalizers.n2).toMatchObject({ money: 77, volume: 88 });
  });

  it('configuration and diagnostics land per dispenser; equal configurations are dropped', () => {
    const config = { nozzles: 2, money_dec: 0, volume_dec: 2, ppu_dec: 0 };
    const { s, changes } = runEvents(stationData(), [
      serial('n1', 'd1', { ReadConfig: config }),
      serial('n1', 'd1', { ReadConfig: { ...config } }),
      serial(null, 'd1', { ReadSoftwareVersion: 'V2.07' }),
      serial(null, 'd1', { ReadVolumeUnit: 'Litres' }),
      serial(null, 'd1', { ReadAllTotals: [{ nozzle_no: 1, total_volume: 5, total_amount: 6 }] }),
    ]);
    expect(changes).toBe(4);
    expect(s.pumpConfigs.d1).toEqual(config);
    expect(s.pumpDiagnostics.d1).toMatchObject({ softwareVersion: 'V2.07', volumeUnit: 'Litres', allTotals: [{ nozzle_no: 1, total_volume: 5, total_amount: 6 }] });
  });

  it.each([
    ['a side of null', serial('n1', null, { ReadFuelingData: [1, 1] })],
    ['a plain-text answer', serial('n1', 'd1', 'StopFueling')],
    ['an Sh value', { DispenserSerial: { Sh: [{ nozzle: 'n1', side: 'd1' }, { ReadFuelingData: [1, 1] }] } }],
    ['an unknown variant', { SomethingElse: {} }],
    ['a non-object', 'text'],
  ])('ignores %s', (_n, event) => {
    expect(reduceHubEvent(stationData(), event, kNow)).toBeNull();
  });

  describe('DispenserState and the operator nozzle choice', () => {
    const pouring = { ...kFlags, start: true, nozzle_down: false };
    it.each([
      ['a choice 5 s old keeps nozzle 1 but takes the flags', { userNozzleSelections: { d1: { nozzleId: 'n1', timestamp: kNow - 5000 } } }, 'n1'],
      ['a choice 11 s old gives way to nozzle 2', { userNozzleSelections: { d1: { nozzleId: 'n1', timestamp: kNow - 11_000 } } }, 'n2'],
      ['a pending dose keeps nozzle 1 however old the choice', {
        userNozzleSelections: { d1: { nozzleId: 'n1', timestamp: kNow - 60_000 } },
        presets: { d1: { preset_type: 'Volume', preset_volume: 10 } as never },
      }, 'n1'],
    ])('%s', (_n, more, expected) => {
      const start = stationData(more);
      start.dispensers[0] = { ...start.dispensers[0], selected_nozzle_id: 'n1' };
      const { s } = runEvents(start, [serial('n2', 'd1', { DispenserState: pouring })]);
      expect(s.dispensers[0]?.selected_nozzle_id).toBe(expected);
      expect(s.dispensers[0]?.fueling_state.start).toBe(true);
    });

    it('a null nozzle keeps the selection, and an unchanged report changes nothing', () => {
      const start = stationData();
      start.dispensers[0] = { ...start.dispensers[0], selected_nozzle_id: 'n2' };
      expect(reduceHubEvent(start, serial(null, 'd1', { DispenserState: { ...kFlags } }), kNow)).toBeNull();
      const { s } = runEvents(start, [serial(null, 'd1', { DispenserState: pouring })]);
      expect(s.dispensers[0]?.selected_nozzle_id).toBe('n2');
      expect(reduceHubEvent(start, serial(null, 'unknown', { DispenserState: pouring }), kNow)).toBeNull();
    });
  });
});

describe('link state delay', () => {
  function delayed(known?: (id: string) => boolean) {
    const pending: { fn: () => void; at: number; h: number }[] = [];
    let clock = 0;
    let next = 1;
    const applied: [string, boolean, number][] = [];
    const delay = createCommStatusDelay(
      (id, online) => applied.push([id, online, clock]),
      {
        set: (fn, ms) => {
          pending.push({ fn, at: clock + ms, h: next });
          return next++;
        },
        clear: (h) => pending.splice(pending.findIndex((p) => p.h === h), 1),
      },
      known,
    );
    const advance = (to: number) => {
      clock = to;
      for (const p of [...pending].filter((q) => q.at <= to)) {
        pending.splice(pending.indexOf(p), 1);
        p.fn();
      }
    };
    return { delay, advance, applied };
  }

  it('three events within a second end in one change, 1000 ms after the last', () => {
    const { delay, advance, applied } = delayed();
    delay.report('d1', true);
    advance(300);
    delay.report('d1', false);
    advance(600);
    delay.report('d1', true);
    advance(1599);
    expect(applied).toEqual([]);
    advance(1600);
    expect(applied).toEqual([['d1', true, 1600]]);
  });

  it("a dispenser's first report lands at once, later ones after the burst's delay", () => {
    const seen = new Set<string>();
    const { delay, advance, applied } = delayed((id) => seen.has(id));
    delay.report('d1', true);
    expect(applied).toEqual([['d1', true, 0]]);
    seen.add('d1');
    delay.report('d1', false);
    advance(999);
    expect(applied).toHaveLength(1);
    advance(1000);
    expect(applied).toEqual([
      ['d1', true, 0],
      ['d1', false, 1000],
    ]);
  });
});

describe('the store', () => {
  beforeEach(() => {
    localStorage.clear();
    useDispenserOrderStore.setState({ order: [] });
    useDispenserStore.getState().reset();
  });

  it('loads in the stored order, then stores the loaded order', async () => {
    useDispenserOrderStore.setState({ order: ['B', 'A'] });
    const t = new FakeTransport().answer(
      'get_dispensers',
      envelope([pumpRecord('A', 1, []), pumpRecord('B', 2, []), pumpRecord('E', 3, []), pumpRecord('D', 0, [])]),
    );
    setTransport(t);
    const list = await useDispenserStore.getState().loadDispensers();
    expect(list.map((d) => d.id)).toEqual(['B', 'A', 'D', 'E']);
    expect(JSON.parse(localStorage.getItem('dispenser-order') ?? '[]')).toEqual(['B', 'A', 'D', 'E']);
  });

  it('a failed load keeps the list, stores the message and passes the failure on', async () => {
    useDispenserStore.setState({ dispensers: [pumpRecord('A', 1, [])] });
    setTransport(new FakeTransport().answer('get_dispensers', { ok: true, value: { error: { message: 'database_error.locked' }, result: null } }));
    await expect(useDispenserStore.getState().loadDispensers()).rejects.toBeTruthy();
    expect(useDispenserStore.getState().dispensers.map((d) => d.id)).toEqual(['A']);
    expect(useDispenserStore.getState().error).toContain('database_error.locked');
    expect(useDispenserStore.getState().loading).toBe(false);
  });

  it('reads the summary totals keyed by nozzle id, as the core writes them', async () => {
    const totals = { nozzle_id: 'n1', fo_volume: '10.5', fo_amount: '125000', oi_volume: '10.5', oi_amount: '125000' };
    setTransport(new FakeTransport().answer('get_summary_totals_by_nozzle', envelope({ n1: totals })));
    await useDispenserStore.getState().loadSummaryTotals(null, null);
    expect(useDispenserStore.getState().summaryTotals).toEqual({
      n1: { nozzle_id: 'n1', fo_volume: 10.5, fo_amount: 125000, oi_volume: 10.5, oi_amount: 125000 },
    });
  });

  it('choosing a nozzle records the choice and selects it; an unchanged event keeps the same object', () => {
    useDispenserStore.setState({ dispensers: [pumpRecord('d1', 1, ['n1', 'n2'])] });
    useDispenserStore.getState().chooseNozzle('d1', 'n2', kNow);
    const after = useDispenserStore.getState();
    expect(after.userNozzleSelections.d1).toEqual({ nozzleId: 'n2', timestamp: kNow });
    expect(after.dispensers[0]?.selected_nozzle_id).toBe('n2');
    after.applyHubEvent({ Dispenser: JSON.parse(JSON.stringify(after.dispensers[0])) as unknown }, kNow);
    expect(useDispenserStore.getState().dispensers).toBe(after.dispensers);
  });
});
