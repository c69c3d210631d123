import { describe, expect, it } from 'vitest';
import type { CardEntity, LimitType } from '@/api/records';
import {
  bindableCards, cardBoundTo, carLimitReady, carLimitToSave, limitUsage, newCarCard, newCarLimitForm, newCardForCar,
} from '@/features/contracts/carModel';

function storedCard(patch: Partial<CardEntity>): CardEntity {
  return {
    id: 'k', device_id: 'dev-7', client_id: 'cl', client: null, topups: [], name: 'Card', hw_id: 'AB01',
    contract_car_id: null, balance: '250.5', reserved: '40', d_begin: '2026-01-01T00:00:00Z', d_end: '2026-12-31T00:00:00Z',
    state: 'Ready', comment: '', created_at: 'c', updated_at: 'u', deleted_at: null, version: 4, ...patch,
  };
}

describe('cards of a contract car', () => {
  it('offers the client cards bound to no car or to this car', () => {
    const cards = [
      storedCard({ id: 'free', contract_car_id: null }),
      storedCard({ id: 'empty-text', contract_car_id: '' }),
      storedCard({ id: 'here', contract_car_id: 'car-1' }),
      storedCard({ id: 'elsewhere', contract_car_id: 'car-2' }),
    ];
    expect(bindableCards(cards, 'car-1').map((c) => c.id)).toEqual(['free', 'empty-text', 'here']);
  });

  it('binds and unbinds the stored card as it is, without its nested records', () => {
    const card = storedCard({ client: { id: 'cl' } as CardEntity['client'] });
    for (const car of ['car-1', null]) {
      const sent = cardBoundTo(card, car);
      expect(sent).toEqual({ ...card, client: null, topups: null, contract_car_id: car });
    }
  });

  it('creates a Ready card of the client bound to the car with no money on it', () => {
    const form = { ...newCarCard('2026-03-01'), name: '  Fleet card ', hwId: ' ', comment: ' night ' };
    expect(form.dEnd).toBe('2027-03-01');
    const card = newCardForCar(form, 'cl', 'car-1');
    expect(card).toMatchObject({
      id: null, client_id: 'cl', contract_car_id: 'car-1', name: 'Fleet card', hw_id: null, state: 'Ready', balance: 0,
      reserved: 0, comment: 'night', d_begin: '2026-03-01T00:00:00.000Z', d_end: '2027-03-01T00:00:00.000Z',
    });
  });
});

describe('car limits', () => {
  it('starts as a monthly volume limit over a year and needs a value when bounded', () => {
    const f = newCarLimitForm('2026-03-01');
    expect(f).toMatchObject({ limitType: 'LimitVolume', periodType: 'Month', productId: '', dEnd: '2027-03-01' });
    expect(carLimitReady(f)).toBe(false);
    expect(carLimitReady({ ...f, value: '120' })).toBe(true);
    expect(carLimitReady({ ...f, limitType: 'Unlimited' })).toBe(true);
  });

  it('saves the form as the core reads it', () => {
    const base = { ...newCarLimitForm('2026-03-01'), productId: 'p-dt', comment: ' day shift ' };
    const cases: { type: LimitType; value: string; product: string | null; limit: number }[] = [
      { type: 'LimitVolume', value: '120.5', product: 'p-dt', limit: 120.5 },
      { type: 'LimitSumm', value: '1 000', product: 'p-dt', limit: 0 },
      { type: 'LimitSumm', value: '99,5', product: 'p-dt', limit: 99.5 },
      { type: 'Unlimited', value: '500', product: null, limit: 0 },
    ];
    for (const c of cases) {
      const dto = carLimitToSave({ ...base, limitType: c.type, value: c.value }, 'car-1');
      expect(dto, c.type).toMatchObject({
        id: null, contract_car_id: 'car-1', limit_type: c.type, period_type: 'Month', product_id: c.product,
        limit_value: c.limit, include_holidays: true, discount_id: null, comment: 'day shift',
        d_begin: '2026-03-01T00:00:00.000Z', d_end: '2027-03-01T00:00:00.000Z',
      });
    }
    expect(carLimitToSave({ ...base, productId: '' }, 'car-1').product_id).toBeNull();
  });

  it('shows what a bounded limit has used, with the tone of its bar', () => {
    const used = { total_volume: 80, total_amount: 950 };
    const cases: { type: LimitType; value: number; expected: ReturnType<typeof limitUsage> }[] = [
      { type: 'LimitVolume', value: 100, expected: { consumed: 80, left: 20, percent: 80, tone: 'warning' } },
      { type: 'LimitVolume', value: 200, expected: { consumed: 80, left: 120, percent: 40, tone: 'ok' } },
      { type: 'LimitVolume', value: 80 / 0.7, expected: { consumed: 80, left: 80 / 0.7 - 80, percent: 70, tone: 'ok' } },
      { type: 'LimitSumm', value: 1000, expected: { consumed: 950, left: 50, percent: 95, tone: 'danger' } },
      { type: 'LimitSumm', value: 500, expected: { consumed: 950, left: 0, percent: 100, tone: 'danger' } },
      { type: 'LimitVolume', value: 0, expected: { consumed: 80, left: 0, percent: 100, tone: 'danger' } },
      { type: 'Unlimited', value: 0, expected: null },
    ];
    for (const c of cases) {
      const usage = limitUsage({ limit_type: c.type, limit_value: c.value }, used);
      if (c.expected === null) {
        expect(usage).toBeNull();
        continue;
      }
      expect(usage?.tone, `${c.type} ${c.value}`).toBe(c.expected.tone);
      expect(usage?.consumed).toBe(c.expected.consumed);
      expect(usage?.left).toBeCloseTo(c.expected.left, 9);
      expect(usage?.percent).toBeCloseTo(c.expected.percent, 9);
    }
    expect(limitUsage({ limit_type: 'LimitVolume', limit_value: 0 }, { total_volume: 0, total_amount: 0 })?.tone).toBe('ok');
    expect(limitUsage({ limit_type: 'LimitVolume', limit_value: 100 }, undefined)).toBeNull();
  });
});
