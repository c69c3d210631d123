import { describe, expect, it } from 'vitest';
import type { TankEntity } from '@/api/records';
import { tankLevel } from '@/features/equipment/tankLevel';

function tank(balance: string, volumeMax: string, productBalance?: string): TankEntity {
  return {
    name: 'T',
    balance,
    volume_max: volumeMax,
    product: productBalance === undefined ? null : { balance: productBalance, product_type: 'FuelLiquid' },
  } as unknown as TankEntity;
}

describe('tank levels', () => {
  it('shows the sensor level against the capacity and flags a computed level that drifted', () => {
    const level = tankLevel(tank('4500', '20000', '5000'));
    expect(level.shown).toBe(4500);
    expect(level.percent).toBe(23);
    expect(level.free).toBe(15500);
    expect([level.tone, level.status, level.warning]).toEqual(['red', 'critical', 'low_level']);
    expect(level.computedPercent).toBe(25);
    expect(level.mismatch).toBe(500);
  });

  it.each([
    ['sensor silent: the computed level', tank('0', '1000', '800'), { shown: 800, percent: 80, tone: 'green', warning: null, mismatch: null }],
    ['a good level', tank('600', '1000'), { shown: 600, percent: 60, tone: 'blue', warning: null, mismatch: null }],
    ['a low one', tank('300', '1000'), { shown: 300, percent: 30, tone: 'amber', warning: null, mismatch: null }],
    ['critical', tank('100', '1000'), { shown: 100, percent: 10, tone: 'red', warning: 'critical_level', mismatch: null }],
    ['no capacity', tank('100', '0'), { shown: 100, percent: null, tone: 'amber', warning: 'no_capacity', mismatch: null }],
    ['within 2 %', tank('500', '1000', '515'), { shown: 500, percent: 50, tone: 'amber', warning: null, mismatch: null }],
    ['over the top', tank('1200', '1000'), { shown: 1200, percent: 120, tone: 'green', warning: null, mismatch: null }],
  ] as const)('%s', (_name, t, expected) => {
    const level = tankLevel(t);
    expect({
      shown: level.shown,
      percent: level.percent,
      tone: level.tone,
      warning: level.warning,
      mismatch: level.mismatch,
    }).toEqual(expected);
  });

  it('leaves the free space at 0 above the capacity', () => {
    expect(tankLevel(tank('1200', '1000')).free).toBe(0);
  });
});
