import { beforeEach, describe, expect, it } from 'vitest';
import { DISPENSER_ORDER_KEY, moveInOrder, readStoredOrder, sortByOrder, useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { dropTarget, passedDragThreshold } from '@/features/dispensers/rowDrag';

const pumps = [
  { id: 'a', base_address: 3 },
  { id: 'b', base_address: 1 },
  { id: 'c', base_address: 2 },
  { id: 'd', base_address: 0 },
];
const ids = (list: { id?: string | null }[]) => list.map((d) => d.id).join('');

describe('dispenser order', () => {
  beforeEach(() => {
    localStorage.clear();
    useDispenserOrderStore.setState({ order: [] });
  });

  it.each([
    ['an empty order sorts by base address', [], 'dbca'],
    ['ordered ones keep the sequence and come first, the rest by base address', ['c', 'a'], 'cadb'],
    ['ids no longer listed are skipped', ['gone', 'b'], 'bdca'],
  ])('%s', (_name, order, expected) => {
    expect(ids(sortByOrder(pumps, order))).toBe(expected);
  });

  it.each([
    ['down the list', ['a', 'b', 'c', 'd'], 'a', 2, 'bcad'],
    ['to the top', ['a', 'b', 'c', 'd'], 'd', 0, 'dabc'],
    ['an id not yet in the order is inserted', ['a', 'b'], 'z', 1, 'azb'],
    ['an index past the end appends', ['a', 'b'], 'a', 9, 'ba'],
  ])('moving %s', (_name, order, id, index, expected) => {
    expect(moveInOrder(order, id, index).join('')).toBe(expected);
  });

  it('adopting a loaded list stores its ids in the shown sequence, and a move is stored at once', () => {
    localStorage.setItem(DISPENSER_ORDER_KEY, JSON.stringify(['c']));
    useDispenserOrderStore.setState({ order: readStoredOrder() });
    expect(ids(useDispenserOrderStore.getState().adopt(pumps))).toBe('cdba');
    expect(JSON.parse(localStorage.getItem(DISPENSER_ORDER_KEY) ?? '')).toEqual(['c', 'd', 'b', 'a']);
    useDispenserOrderStore.getState().move('a', 0);
    expect(JSON.parse(localStorage.getItem(DISPENSER_ORDER_KEY) ?? '')).toEqual(['a', 'c', 'd', 'b']);
  });

  it('an unreadable stored order reads as empty', () => {
    for (const stored of ['{not json', '"text"', '{"a":1}']) {
      localStorage.setItem(DISPENSER_ORDER_KEY, stored);
      expect(readStoredOrder()).toEqual([]);
    }
  });
});

describe('row drag', () => {
  it.each([
    [2, 0, false],
    [0, -2, false],
    [3, 0, true],
    [0, -3, true],
    [2, 2, false],
  ])('a travel of (%i, %i) px is a move: %s', (dx, dy, moving) => {
    expect(passedDragThreshold(dx, dy)).toBe(moving);
  });

  it('drops on the row under the pointer, else on the last marked row', () => {
    expect(dropTarget(1, 3)).toBe(1);
    expect(dropTarget(null, 3)).toBe(3);
    expect(dropTarget(null, null)).toBeNull();
  });
});
