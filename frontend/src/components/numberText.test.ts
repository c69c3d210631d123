import { describe, expect, it } from 'vitest';
import { groupNumber, pageIndexFromBox, parseNumericText } from '@/components/numberText';
import { toneOf } from '@/components/tone';
import { toggleId } from '@/components/CheckBox';
import { changedValue } from '@/components/FilterDialog';
import { columnSignature, nextSort, pageCountOf, sortRows, type Column } from '@/components/tableModel';

describe('numeric text', () => {
  it.each([
    ['12,5', 12.5],
    ['1 000', 1000],
    ['abc', 0],
    ['', 0],
    ['.', 0],
    ['1.2.3', 1.23],
    ['5000', 5000],
    ['1\u00a0234,50 сум', 1234.5],
    ['-7', 7],
  ])('%j parses as %d', (text, n) => expect(parseNumericText(text)).toBe(n));

  it.each([
    [0, ''],
    [1500, '1 500'],
    [1234567.5, '1 234 567.5'],
    [999, '999'],
    [0.25, '0.25'],
  ])('%d shows as %j', (n, text) => expect(groupNumber(n)).toBe(text));

  it.each([
    ['0', 4, 0],
    ['99', 4, 3],
    ['', 4, 0],
    ['2', 0, 0],
    ['3', 4, 2],
  ])('page box %j of %d pages goes to index %d', (box, count, index) => expect(pageIndexFromBox(box, count)).toBe(index));
});

describe('small rules of the shared pieces', () => {
  it.each([
    ['blue', 'info'], ['green', 'success'], ['amber', 'warning'], ['orange', 'warning'], ['yellow', 'warning'],
    ['red', 'danger'], ['purple', 'violet'], ['gray', 'neutral'], ['teal', 'neutral'],
  ])('tone of %s is %s', (c, tone) => expect(toneOf(c)).toBe(tone));

  it('toggles ids keeping the order and appending new ones', () => {
    expect(toggleId([1, 2, 3], 2)).toEqual([1, 3]);
    expect(toggleId([3, 1], 2)).toEqual([3, 1, 2]);
  });

  it('takes a filter value from an event target, an empty text unsets', () => {
    expect(changedValue({ target: { value: 'x' } })).toBe('x');
    expect(changedValue({ target: { value: '' } })).toBeUndefined();
    expect(changedValue('Active')).toBe('Active');
    expect(changedValue('')).toBeUndefined();
  });

  type R = { id: number; name: string };
  const columns: Column<R>[] = [
    { key: 'id', header: 'Id', accessor: 'id', width: '120px' },
    { key: 'name', header: 'Name', accessor: (r) => r.name, sortable: false, align: 'right' },
  ];

  it('signs columns by key, sortable flag, width and alignment', () => {
    expect(columnSignature(columns)).toBe('id|1|120px|left,name|0||right');
  });

  it('sorts ascending first, then descending, and pages 45 rows by 20 into 3', () => {
    const rows = [{ id: 2, name: 'b' }, { id: 10, name: 'a' }, { id: 1, name: 'c' }];
    const asc = nextSort(null, 'id');
    expect(sortRows(rows, columns, asc).map((r) => r.id)).toEqual([1, 2, 10]);
    const desc = nextSort(asc, 'id');
    expect(sortRows(rows, columns, desc).map((r) => r.id)).toEqual([10, 2, 1]);
    expect(nextSort(desc, 'id')).toEqual({ key: 'id', dir: 1 });
    expect(pageCountOf(45, 20)).toBe(3);
    expect(pageCountOf(0, 20)).toBe(1);
  });
});
