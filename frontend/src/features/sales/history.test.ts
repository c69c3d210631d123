import { beforeEach, describe, expect, it } from 'vitest';
import type { OrderEntity, OrderItemEntity } from '@/api/records';
import {
  DEFAULT_HISTORY_LIMIT, receiptCount, receiptFigures, receiptMoney, useHistorySheetStore, type HistoryLoader,
} from '@/features/sales/historyModel';

function historyLine(count: unknown, price: unknown, more: Partial<Record<'discount' | 'tax' | 'cost', unknown>> = {}): OrderItemEntity {
  return { count, price, discount: 0, tax: 0, cost: 0, taxes: [], discounts: [], ...more } as unknown as OrderItemEntity;
}

function historyOrder(id: string | null, summ: unknown, items: OrderItemEntity[]): OrderEntity {
  return { id, summ, items, d_created: '2026-12-17T10:00:00Z' } as unknown as OrderEntity;
}

describe('the figures of a history receipt', () => {
  const kReceiptCases: Array<[string, OrderEntity, { cheque: string; subtotal: number; discount: number; tax: number; total: number }]> = [
    [
      'one pour: count × price, no discount or tax',
      historyOrder('0195f3a2-7c1d-7b00-9e4f-a1b2c3d4e5f6', 125000, [historyLine(10, 12500, { cost: 125000 })]),
      { cheque: '#C3D4E5F6', subtotal: 125000, discount: 0, tax: 0, total: 125000 },
    ],
    [
      'lines with discounts and taxes sum them up; the total is the order own sum',
      historyOrder('abc-deadbeef', 236000, [
        historyLine(10, 12500, { discount: 1500, tax: 13000, cost: 123500 }),
        historyLine(2, 6000, { discount: 500, tax: 1200, cost: 11500 }),
      ]),
      { cheque: '#DEADBEEF', subtotal: 137000, discount: 2000, tax: 14200, total: 236000 },
    ],
    [
      'decimals arrive as texts',
      historyOrder('short', '12512.5', [historyLine('10.01', '1250', { discount: '0.5', tax: '12.25', cost: '12512' })]),
      { cheque: '#SHORT', subtotal: 12512.5, discount: 0.5, tax: 12.25, total: 12512.5 },
    ],
    [
      'no id, no lines, unreadable sum',
      historyOrder(null, 'n/a', []),
      { cheque: '#', subtotal: 0, discount: 0, tax: 0, total: 0 },
    ],
  ];
  it.each(kReceiptCases)('%s', (_name, order, want) => {
    const f = receiptFigures(order);
    const { subtotal: wantSubtotal, ...sums } = want;
    expect({ cheque: f.cheque, discount: f.discount, tax: f.tax, total: f.total }).toEqual(sums);
    expect(f.subtotal).toBeCloseTo(wantSubtotal, 6);
    expect(f.lines).toHaveLength(order.items.length);
  });

  it('gives each line its count × price, tax and cost', () => {
    const f = receiptFigures(historyOrder('x', 0, [historyLine('1.5', '3', { tax: '0.2', cost: 4.3 }), historyLine(null, 5)]));
    expect(f.lines).toEqual([
      { sum: 4.5, tax: 0.2, cost: 4.3 },
      { sum: 0, tax: 0, cost: 0 },
    ]);
  });

  it.each([
    [125000, '125 000'],
    [10.01 * 12500, '125 125'],
    [1234.5, '1 234.5'],
    [0, '0'],
    [-0.001, '0'],
    ['12500.00', '12 500'],
    [null, '0'],
    ['abc', '0'],
  ])('shows the money %s as %s', (value, text) => {
    expect(receiptMoney(value)).toBe(text);
  });

  it.each([
    [10, '10'],
    ['10.004', '10.004'],
    [2.0000001, '2'],
    [1500, '1 500'],
  ])('shows the count %s as %s', (value, text) => {
    expect(receiptCount(value)).toBe(text);
  });
});

describe('the history sheet store', () => {
  /** A loader whose answers the test gives by hand, in any order. */
  function handLoader() {
    const asked: Array<{ dispenserId: string; limit: number; answer: (orders: OrderEntity[]) => void; fail: (e: unknown) => void }> = [];
    const load: HistoryLoader = (dispenserId, limit) =>
      new Promise((answer, fail) => {
        asked.push({ dispenserId, limit, answer, fail });
      });
    return { asked, load };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const kOld = historyOrder('old-order', 1, []);
  const kNew = historyOrder('new-order', 2, []);

  beforeEach(() => useHistorySheetStore.getState().reset());

  it('asks for 15 orders at first, then for the last choice until the home screen is left', async () => {
    const { asked, load } = handLoader();
    const store = useHistorySheetStore.getState;
    store().open('d1', load);
    expect(asked.map((a) => [a.dispenserId, a.limit])).toEqual([['d1', DEFAULT_HISTORY_LIMIT]]);
    expect(store().loading).toBe(true);
    store().choose(50, load);
    store().close();
    store().open('d2', load);
    expect(asked.map((a) => [a.dispenserId, a.limit])).toEqual([
      ['d1', 15],
      ['d1', 50],
      ['d2', 50],
    ]);
    store().reset();
    store().open('d2', load);
    expect(asked.at(-1)?.limit).toBe(15);
  });

  it('keeps the newest answer when an older one arrives late', async () => {
    const { asked, load } = handLoader();
    const store = useHistorySheetStore.getState;
    store().open('d1', load);
    store().choose(5, load);
    asked[1]?.answer([kNew]);
    await settle();
    asked[0]?.answer([kOld]);
    asked[0]?.fail(new Error('late'));
    await settle();
    expect(store().orders).toEqual([kNew]);
    expect(store().loading).toBe(false);
    expect(store().error).toBeNull();
  });

  it.each([
    ['the failure message', new Error('database is locked'), 'database is locked'],
    ['the sheet text when the failure has none', new Error(''), 'order.history_load_error'],
    ['the sheet text for a bare rejection', undefined, 'order.history_load_error'],
  ])('shows %s', async (_name, failure, shown) => {
    const { asked, load } = handLoader();
    useHistorySheetStore.getState().open('d1', load);
    asked[0]?.fail(failure);
    await settle();
    expect(useHistorySheetStore.getState()).toMatchObject({ error: shown, loading: false, orders: [] });
  });

  it('clears the list and the error on closing, and drops an answer still on its way', async () => {
    const { asked, load } = handLoader();
    const store = useHistorySheetStore.getState;
    store().open('d1', load);
    asked[0]?.answer([kOld]);
    await settle();
    expect(store().orders).toEqual([kOld]);
    store().choose(10, load);
    store().close();
    asked[1]?.answer([kNew]);
    await settle();
    expect(store()).toMatchObject({ dispenserId: null, orders: [], error: null, loading: false });
  });

  it('asks again for the same dispenser when reopened after an answer to another one', async () => {
    const { asked, load } = handLoader();
    const store = useHistorySheetStore.getState;
    store().open('d1', load);
    store().close();
    store().open('d2', load);
    asked[0]?.answer([kOld]);
    await settle();
    expect(store().orders).toEqual([]);
    asked[1]?.answer([kNew]);
    await settle();
    expect(store()).toMatchObject({ dispenserId: 'd2', orders: [kNew] });
  });
});
