import { describe, expect, it } from 'vitest';
import { translate } from '@/i18n';
import type { DiscountEntity } from '@/api/records';
import {
  exampleQuantity, formFromDiscount, longFirstLine, longSecondLine, newDiscountForm, ruleUnit, shortCondition,
  shortSize, shortTargets, toDiscountDTO, toggleChannel, validateDiscount, type DiscountForm,
} from '@/features/discounts/discountModel';

const t = (key: string, options?: Record<string, unknown>) => translate(key, options);

function stored(patch: Partial<DiscountEntity>): DiscountEntity {
  return {
    id: 'd1', name: 'Rule', discount_type: 'Price', discount_bound_type: 'Volume', discount_unit_type: 'Percent',
    product_type: null, bound: '0', value: '5', order_type: 'Sale', order_types: ['Sale'], only_above_bound: false,
    targets: null, device_id: 'dev', created_at: '', updated_at: '', deleted_at: null, version: 1, ...patch,
  };
}

const form = (patch: Partial<DiscountForm>): DiscountForm => ({ ...newDiscountForm(), name: 'x', value: 5, ...patch });

describe('the record a rule is saved as', () => {
  it('a Money rule with bound 0 reads as "always" and is sent with bound 0 and bound type Volume', () => {
    const f = formFromDiscount(stored({ discount_bound_type: 'Money', bound: '0' }));
    expect(f.condition).toBe('always');
    const dto = toDiscountDTO(f);
    expect(dto.bound).toBe(0);
    expect(dto.discount_bound_type).toBe('Volume');
    expect(f.targetsLoaded).toBe(false);
    expect(dto).not.toHaveProperty('product_ids');
    expect(dto).not.toHaveProperty('group_ids');
  });

  it('channels keep their fixed order and the first one is the order type', () => {
    let channels = toggleChannel([], 'ContractSaleDispenser');
    channels = toggleChannel(channels, 'Sale');
    const dto = toDiscountDTO(form({ channels, productIds: ['p1'] }));
    expect(dto.order_types).toEqual(['Sale', 'ContractSaleDispenser']);
    expect(dto.order_type).toBe('Sale');
    expect(dto.product_ids).toEqual(['p1']);
    expect(toDiscountDTO(form({ channels: [] })).order_type).toBe('Sale');
  });

  it('only-above is sent only where allowed, and only then multiplies the sample quantity', () => {
    const moneyPrice = form({ sizeKind: 'MoneyPrice', condition: 'volume', bound: 20, onlyAbove: true });
    expect(toDiscountDTO(moneyPrice).only_above_bound).toBe(true);
    expect(exampleQuantity(moneyPrice, 10)).toBe(30);
    const moneySum = { ...moneyPrice, sizeKind: 'MoneySum' as const };
    expect(toDiscountDTO(moneySum).only_above_bound).toBe(false);
    expect(exampleQuantity(moneySum, 10)).toBe(20);
  });

  it.each([
    ['money bound 100 000 at 12 000', form({ condition: 'money', bound: 100000 }), 12000, 9],
    ['the same counting only above', form({ condition: 'money', bound: 100000, onlyAbove: true }), 12000, 14],
    ['always: 10', form({}), 5, 10],
    ['every 12th free needs 12', form({ sizeKind: 'Count', value: 12 }), 5, 12],
  ])('sample quantity: %s', (_label, f, price, qty) => {
    expect(exampleQuantity(f, price)).toBe(qty);
  });

  it.each([
    ['name blank', form({ name: '  ' }), { name: 'discount.validation.name' }],
    ['value 0', form({ value: 0 }), { value: 'discount.validation.value_positive' }],
    ['percent 150', form({ value: 150 }), { value: 'discount.validation.percent_max' }],
    ['count 2.5', form({ sizeKind: 'Count', value: 2.5 }), { value: 'discount.validation.count_n' }],
    ['count 1', form({ sizeKind: 'Count', value: 1 }), { value: 'discount.validation.count_n' }],
    ['condition without bound', form({ condition: 'volume', bound: 0 }), { bound: 'discount.validation.bound_positive' }],
    ['no channel', form({ channels: [] }), { channels: 'discount.validation.channels' }],
    ['a valid rule', form({ sizeKind: 'Count', value: 3 }), {}],
  ])('validation: %s', (_label, f, errors) => {
    expect(validateDiscount(f)).toEqual(errors);
  });
});

describe('texts of a rule', () => {
  const products = [
    { id: 'p1', group: { id: 'g1' }, unit: { short_name: 'л' } },
    { id: 'p2', group: { id: 'g2' }, unit: { short_name: 'л' } },
    { id: 'p3', group: { id: 'g3' }, unit: { short_name: 'шт' } },
  ];

  it('the unit is the one short name of the targeted products, else the fallback', () => {
    expect(ruleUnit([], ['g1', 'g2', 'g3'], products, 'ед.')).toBe('ед.');
    expect(ruleUnit(['p1'], ['g2'], products, 'ед.')).toBe('л');
    expect(ruleUnit([], [], products, 'ед.')).toBe('ед.');
  });

  it('short and long forms in Russian', () => {
    const f = form({ sizeKind: 'MoneyPrice', value: 1500, condition: 'volume', bound: 20, onlyAbove: true,
      channels: ['Sale', 'SaleDispenser', 'ContractSaleDispenser'] });
    expect(shortSize(f, 'л', t)).toBe('1\u00a0500 сум/л');
    expect(shortCondition(f, 'л', t)).toBe('от 20 л (сверх порога)');
    expect(shortTargets(['a', 'b'], ['g'], t)).toBe('1 группа, 2 товара');
    expect(shortTargets([], [], t)).toBe('ни к чему не привязана');
    expect(longFirstLine(f, 'л', t)).toBe('1\u00a0500 сум с каждой единицы (л), если в позиции от 20 л, и только на то, что сверх.');
    expect(longSecondLine(f, ['Топливо'], [], t)).toBe('На кассе, с колонки и по договору · группы: Топливо');
  });
});
