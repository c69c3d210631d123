import { describe, expect, it } from 'vitest';
import type { TaxEntity } from '@/api/records';
import { dayText, dayToUtcText, filterTaxes, localDay, markCategory, unitCategory } from '@/features/catalogue/referenceFilters';

describe('unit categories from the short name', () => {
  it.each([
    ['lb', 'weight'],
    ['L', 'volume'],
    ['gal', 'volume'],
    ['л', 'volume'],
    ['кг', 'weight'],
    ['мм', 'length'],
    ['ft', 'length'],
    ['шт', 'other'],
  ] as const)('%s is %s', (short, category) => {
    expect(unitCategory(short)).toBe(category);
  });
});

describe('mark categories from the name', () => {
  it.each([
    ['АИ-95 Премиум', 'premium'],
    ['EcoDiesel', 'eco'],
    ['eCO', 'eco'],
    ['Стандарт', 'standard'],
    ['Люкс', 'vip'],
    ['Лукойл', 'other'],
  ] as const)('%s is %s', (name, category) => {
    expect(markCategory(name)).toBe(category);
  });
});

describe('tax filters', () => {
  const now = new Date('2026-05-10T12:00:00Z');
  const tax = (id: string, rate: string, inclusive: boolean, begin: string, name = 'НДС'): TaxEntity => ({
    id, name, short_name: id.toUpperCase(), rate, is_inclusive: inclusive, d_begin: begin, order_type: 'Sale',
    device_id: 'd', created_at: 'c', updated_at: 'u', deleted_at: null, version: 1,
  });
  const taxes = [
    tax('a', '12.00', true, '2026-01-01T00:00:00Z'),
    tax('b', '0', false, '2026-05-10T11:00:00Z', 'Акциз'),
    tax('c', '100', false, '2026-06-01T00:00:00Z'),
  ];
  const ids = (list: TaxEntity[]) => list.map((t) => t.id);
  it.each([
    ['no filter', {}, ['a', 'b', 'c']],
    ['search in the name, ignoring case', { search: 'акц' }, ['b']],
    ['search in the short name', { search: 'c' }, ['c']],
    ['rate range, both ends included', { rateFrom: 0, rateTo: 12 }, ['a', 'b']],
    ['inclusive', { kind: 'inclusive' }, ['a']],
    ['exclusive', { kind: 'exclusive' }, ['b', 'c']],
    ['active: started by now', { status: 'active' }, ['a', 'b']],
    ['pending: starts later', { status: 'pending' }, ['c']],
  ] as const)('%s', (_name, filter, expected) => {
    expect(ids(filterTaxes(taxes, filter, now))).toEqual(expected);
  });
});

describe('days', () => {
  it('a chosen day is sent as its local midnight in UTC and shown back as that day', () => {
    const sent = dayToUtcText('2026-03-01');
    expect(new Date(sent).getHours()).toBe(0);
    expect(localDay(sent)).toBe('2026-03-01');
    expect(dayText(sent)).toBe('01.03.2026');
  });
});
