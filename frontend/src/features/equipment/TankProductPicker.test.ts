import { describe, expect, it } from 'vitest';
import type { ProductEntity } from '@/api/records';
import { tankNameAfterChoice, tankProductGroups } from '@/features/equipment/TankProductPicker';

const product = (id: string, name: string, short_name: string, product_type: string) =>
  ({ id, name, short_name, product_type }) as ProductEntity;
const catalogue = [
  product('ai92', 'Бензин АИ-92', 'AI92', 'FuelLiquid'),
  product('dt', 'Дизельное топливо', 'ДТ', 'FuelLiquid'),
  product('cng', 'Метан', 'CNG', 'FuelGaseous'),
  product('kwh', 'Электроэнергия', 'кВт·ч', 'Electricity'),
  product('water', 'Вода 0,5', 'Вода', 'Product'),
];
const shown = (search: string) => tankProductGroups(catalogue, search).map((g) => `${g.type}:${g.products.map((p) => p.id).join(',')}`);

describe('tank product picker', () => {
  it.each([
    ['no search: fuels and electricity grouped by kind, other products left out', '', ['FuelLiquid:ai92,dt', 'FuelGaseous:cng', 'Electricity:kwh']],
    ['by name, ignoring case', 'бензин', ['FuelLiquid:ai92']],
    ['by short name', 'cng', ['FuelGaseous:cng']],
    ['nothing matches', 'керосин', []],
    ['a non-fuel product is never offered', 'вода', []],
  ])('%s', (_name, search, expected) => {
    expect(shown(search)).toEqual(expected);
  });

  it.each([
    ['', 'ДТ'],
    ['  ', 'ДТ'],
    [null, 'ДТ'],
    ['Резервуар 1', 'Резервуар 1'],
  ])('a tank named %j is named %j after choosing diesel', (name, expected) => {
    expect(tankNameAfterChoice(name, catalogue[1])).toBe(expected);
  });
});
