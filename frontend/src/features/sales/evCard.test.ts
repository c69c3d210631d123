import { describe, expect, it } from 'vitest';
import type { FuelingOrderEntity } from '@/api/records';
import { etaText, evFailureText, evFigures, presetOf, withLimit } from '@/features/sales/evCardModel';

const session = (fo: Partial<FuelingOrderEntity>) =>
  ({ volume: 0, amount: 0, preset_volume: 0, preset_amount: 0, preset_type: 'Energy', ...fo }) as FuelingOrderEntity;

describe('the EV card figures', () => {
  it.each([
    // what the session is, its meter, the price → minutes left and progress
    ['SoC 60 → 80 at 25 kW', session({ preset_type: 'Soc', preset_soc: 80, volume: 5 }), { power_w: 25000, soc: 60 }, 0, 24, 75],
    ['SoC reached', session({ preset_type: 'Soc', preset_soc: 80, volume: 5 }), { power_w: 25000, soc: 85 }, 0, 0, 100],
    ['30 kWh preset, 12.5 done at 50 kW', session({ preset_volume: 30, volume: 12.5 }), { power_w: 50000 }, 0, 21, 41.67],
    ['100 000 at 2 000 a kWh, 10 kWh at 20 kW', session({ preset_type: 'Amount', preset_amount: 100000, volume: 10 }), { power_w: 20000 }, 2000, 120, 20],
    ['no time at 0.1 kW or less', session({ preset_volume: 30, volume: 1 }), { power_w: 100 }, 0, null, 3.33],
  ])('%s', (_name, fo, meter, price, minutes, progress) => {
    const f = evFigures(fo, meter, price);
    expect(f.minutesLeft).toBe(minutes);
    expect(f.progress).toBeCloseTo(progress, 2);
  });

  it('takes the larger of the stored and metered energy and cost, and clamps the battery level', () => {
    const f = evFigures(session({ volume: 2, amount: 100 }), { energy_consumed_wh: 3000, soc: 140, power_w: -5 }, 1500);
    expect(f.energyKwh).toBe(3);
    expect(f.cost).toBe(4500);
    expect(f.soc).toBe(100);
    expect(f.powerKw).toBe(0);
    expect(evFigures(null, null, 0)).toMatchObject({ energyKwh: 0, cost: 0, soc: null, progress: 0, minutesLeft: null });
  });

  it('writes the time left as done, minutes, or hours with and without minutes', () => {
    expect(etaText(0).key).toBe('csms.eta_done');
    expect(etaText(24)).toEqual({ key: 'common.duration_m', values: { m: 24 }, approx: true });
    expect(etaText(120)).toEqual({ key: 'common.duration_h', values: { h: 2 }, approx: true });
    expect(etaText(125)).toEqual({ key: 'common.duration_hm', values: { h: 2, m: 5 }, approx: true });
  });
});

describe('the EV card limits', () => {
  it('keeps one limit at a time, caps the target at 100 and sends the matching preset', () => {
    let limits = withLimit({ energy: 0, amount: 0, soc: 0 }, 'energy', 20);
    limits = withLimit(limits, 'soc', 80);
    expect(limits).toEqual({ energy: 0, amount: 0, soc: 80 });
    expect(presetOf(limits)).toEqual({ preset_type: 'Soc', preset_value: 80 });
    expect(withLimit(limits, 'soc', 150).soc).toBe(100);
    expect(presetOf(withLimit(limits, 'amount', 50000))).toEqual({ preset_type: 'Amount', preset_value: 50000 });
    expect(presetOf({ energy: 0, amount: 0, soc: 0 })).toEqual({ preset_type: 'Volume', preset_value: 0 });
  });

  it('shows a failure without its code prefix', () => {
    expect(evFailureText('dispenser_error.CSMS клиент не подключён')).toBe('CSMS клиент не подключён');
    expect(evFailureText('dispenser_error.')).toBe('error.unknown_error');
  });
});
