// The rules of the report screens that need no screen: the period and its memory, the
// summary's figures and comparison, the product report's rows and pages, the counters.
import { describe, expect, it } from 'vitest';
import type { ProductMovementRow, ShiftEntity } from '@/api/records';
import {
  STORAGE_KEY, afterSetPeriod, presetRange, readRemembered, rememberedOf, restoredChoice, shiftRange, type PeriodChoice,
} from '@/features/reports/period/periodModel';
import {
  EMPTY_REPORT, changePercent, comparisonRows, figuresOf, flowParts, flowVerdict, previousPeriod, reportOf, ringShares, sources, stockValues, typeTotals, yearBackPeriod,
} from '@/features/reports/summaryModel';
import { documentRecords, documentTotals, lineRecords } from '@/features/reports/movementsExport';
import { byProduct, EMPTY_FILTERS } from '@/features/reports/movementsFilters';
import { withLineProducts } from '@/features/orders/orderApi';
import { baseRows, byCategory, pageOf, shownRows, totalsOf } from '@/features/reports/productReportModel';
import { byTank, counterRows, discrepancyOf, knownSum, needsAttention } from '@/features/reports/counterModel';
import { loadInPages, walkOrderPages } from '@/features/reports/pagedLoad';

const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).toISOString();

describe('report period', () => {
  it.each([
    ['today', new Date(2025, 4, 14, 15, 30), local(2025, 5, 14)],
    ['week on a Wednesday', new Date(2025, 4, 14, 15, 30), local(2025, 5, 12)],
    ['week on a Sunday goes back to Monday', new Date(2025, 4, 18, 9, 0), local(2025, 5, 12)],
    ['month', new Date(2025, 4, 14), local(2025, 5, 1)],
    ['year', new Date(2025, 4, 14), local(2025, 1, 1)],
  ] as const)('%s', (name, now, from) => {
    const preset = name.split(' ')[0] as 'today' | 'week' | 'month' | 'year';
    expect(presetRange(preset, now)).toEqual({ from, to: local(now.getFullYear(), now.getMonth() + 1, now.getDate(), 23, 59, 59, 999) });
  });

  it('runs an open shift to now and a closed one to its closing', () => {
    const now = new Date('2025-05-14T12:00:00Z');
    expect(shiftRange({ d_open: '2025-05-14T06:00:00Z', d_close: null }, now)).toEqual({ from: '2025-05-14T06:00:00.000Z', to: '2025-05-14T12:00:00.000Z' });
    expect(shiftRange({ d_open: '2025-05-13T06:00:00Z', d_close: '2025-05-13T18:00:00Z' }, now).to).toBe('2025-05-13T18:00:00.000Z');
  });

  it('remembers a named preset by name, a changed range as custom, a shift with its range, and nothing for "all"', () => {
    const now = new Date(2025, 4, 14, 10);
    const today = presetRange('today', now);
    expect(rememberedOf({ preset: 'today', period: today, shift: null }, now)).toEqual({ preset: 'today' });
    const other = { from: local(2025, 5, 1), to: local(2025, 5, 3) };
    const changed = afterSetPeriod({ preset: 'week', period: presetRange('week', now), shift: null }, other, now);
    expect(changed.preset).toBe('custom');
    expect(rememberedOf(changed, now)).toEqual({ preset: 'custom', range: other });
    const shift = { id: 's1', d_open: '2025-05-14T06:00:00Z', d_close: '2025-05-14T18:00:00Z' } as ShiftEntity;
    const byShift: PeriodChoice = { preset: 'shift', shift, period: shiftRange(shift) };
    expect(rememberedOf(byShift, now)).toEqual({ preset: 'shift', shift, range: shiftRange(shift) });
    expect(rememberedOf({ preset: 'all', period: null, shift: null }, now)).toBeNull();
  });

  it('reopens a "today" remembered yesterday as today, a custom range unchanged, and ignores junk', () => {
    const storage = new Map<string, string>();
    const fake = { getItem: (k: string) => storage.get(k) ?? null } as Storage;
    storage.set(STORAGE_KEY, JSON.stringify({ preset: 'today' }));
    const now = new Date(2025, 4, 15, 8);
    expect(restoredChoice(readRemembered(fake) ?? { preset: 'year' }, now).period).toEqual(presetRange('today', now));
    const range = { from: local(2025, 4, 1), to: local(2025, 4, 30, 23, 59, 59, 999) };
    storage.set(STORAGE_KEY, JSON.stringify({ preset: 'custom', range }));
    expect(restoredChoice(readRemembered(fake) ?? { preset: 'year' }, now)).toEqual({ preset: 'custom', shift: null, period: range });
    for (const junk of ['{', '{"preset":3}', '{"preset":"custom"}', 'null'])
      expect(readRemembered({ getItem: () => junk } as unknown as Storage)).toBeNull();
  });
});

describe('summary figures', () => {
  const report = reportOf({
    totalIncoming: 150000,
    totalOutgoing: 50000,
    totalSum: '100000' as unknown as number,
    totalTax: 0,
    totalDiscount: 1000,
    contractIncome: 0,
    totalsByType: { ...EMPTY_REPORT.totalsByType, saleSum: 100000, saleDispenserSum: 50000, incomeSum: 40000, writeoffSum: 10000 },
  });

  it('works out margin, stock values and the verdict', () => {
    const stock = stockValues(
      [
        { id: 'a', balance: 10, sale_price: 1200, income_price: 1000 },
        { id: 'b', balance: 2, sale_price: 500, income_price: 300 },
      ] as never,
      { a: 900 },
    );
    expect(stock).toEqual({ saleStock: 13000, costStock: 9600 });
    const f = figuresOf(report, stock);
    expect(f.margin).toBeCloseTo(66.667, 2);
    expect(f.potential).toBe(3400);
    expect(f.markup).toBeCloseTo(35.417, 2);
    expect(flowVerdict(f.net, f.inc, f.out)).toBe('excellent');
    expect(flowVerdict(-1, 10, 5)).toBe('check');
    expect(flowVerdict(0, 11, 10)).toBe('stable');
  });

  it('compares two periods: +100 % from nothing, "—" for both 0', () => {
    expect(changePercent(0, 5)).toBe(100);
    expect(changePercent(0, 0)).toBeNull();
    expect(changePercent(-200, -100)).toBe(50);
    const rows = comparisonRows({ count: 0, report: EMPTY_REPORT }, { count: 4, report });
    expect(rows[0]).toEqual({ label: 'summary.cmp_operations', first: 0, second: 4, diff: 4, percent: 100 });
    expect(rows.find((r) => r.label === 'summary.cmp_type_returns')?.percent).toBeNull();
  });

  it('takes the previous period of the same length ending 1 ms before, and the year back', () => {
    const p = { from: '2025-05-14T00:00:00.000Z', to: '2025-05-14T23:59:59.999Z' };
    expect(previousPeriod(p)).toEqual({ from: '2025-05-13T00:00:00.000Z', to: '2025-05-13T23:59:59.999Z' });
    expect(yearBackPeriod(p).from).toBe('2024-05-14T00:00:00.000Z');
  });

  it('shares the rings in whole percent of the non-zero parts', () => {
    expect(ringShares([{ label: 'a', value: 1 }, { label: 'b', value: 0 }, { label: 'c', value: 2 }]).map((r) => r.percent)).toEqual([33, 67]);
  });
});

// A sale of 30 000 with 12 % VAT on top is paid 33 600: its lines' costs (the type's sum) hold
// the 3 600 of tax, which no figure adds again.
describe('taxed money counted once', () => {
  const taxed = reportOf({
    ...EMPTY_REPORT,
    totalIncoming: 33600,
    totalSum: 33600,
    totalTax: 3600,
    totalsByType: { ...EMPTY_REPORT.totalsByType, saleSum: 33600, saleTax: 3600, incomeSum: 11200, incomeTax: 1200 },
  });

  it('reads a type as its sum without tax, the tax, and the money paid', () => {
    expect(typeTotals(taxed.totalsByType, 'sale')).toMatchObject({ sum: 30000, tax: 3600, total: 33600 });
    expect(sources(taxed)).toMatchObject({ sales: 33600, purchases: 11200 });
    expect(flowParts(taxed).income[0].value).toBe(33600);
  });

  it("totals a document at its order's sum", () => {
    const order = { id: 'o', order_type: 'Income', d_move: '2026-12-28T10:00:00Z', summ: 11200, tax: 1200, items: [{ cost: 11200, discount: 0, tax: 1200 }] };
    const [doc] = documentRecords([order as never]);
    expect(doc.total).toBe(11200);
    expect(documentTotals([doc])).toMatchObject({ sum: 11200, tax: 1200, withTax: 11200 });
  });
});

describe('movement report pages whose lines name their products by id', () => {
  const unit = { id: 'u1', name: 'Штука', short_name: 'шт' };
  const products = [
    { id: 'p1', name: 'Лимонад', short_name: 'Лим', unit, group: { id: 'g1', name: 'Напитки' }, prices: [{ id: 'pr1', value: 12000 }], taxes: [{ id: 't1', rate: '12' }] },
    { id: 'p2', name: 'Вода', short_name: 'Вода', unit, group: null, prices: [], taxes: [] },
  ];
  const line = (id: string, product: object | null, extra: object = {}) => ({ id, order_id: 'o', product, contract_product: null, fueling_order: null, count: 2, price: 12000, discount: 0, cost: 24000, tax: 2571.43, taxes: [], discounts: [], base_price: null, ...extra });
  const order = (id: string, items: object[]) => ({ id, order_type: 'Sale', d_created: '2026-12-28T10:00:00Z', d_move: '2026-12-28T10:05:00Z', summ: 24000, tax: 2571.43, client: { id: 'c1', name: 'ООО Ромашка' }, items, payments: [] });
  // The same page in both forms: the full one, and the one whose lines carry each product's id.
  const page = (named: (p: (typeof products)[number]) => object, extra: object = {}) => ({
    page: 1, count: 2, limit: 5000, pageCount: 1,
    items: [
      order('o1', [line('l1', named(products[0])), line('l2', named(products[1]))]),
      order('o2', [line('l3', named(products[0])), line('l4', null, { fueling_order: { id: 'f1', title: 'АИ-92' } })]),
    ],
    meta: { totalSum: 48000 }, ...extra,
  });
  const full = () => page((p) => structuredClone(p));
  const byId = () => page((p) => ({ id: p.id }), { products: structuredClone(products) });

  it('gives back the full form: the same orders, lines and product records', () => {
    expect(withLineProducts(byId() as never)).toEqual(full());
  });

  it('writes the same rows into the files and keeps the same orders under the product filters', () => {
    const a = full().items as never[];
    const b = withLineProducts(byId() as never).items;
    expect(lineRecords(b)).toEqual(lineRecords(a));
    expect(lineRecords(b).map((r) => [r.category, r.product, r.unit])).toEqual([
      ['Напитки', 'Лимонад', 'шт'], ['-', 'Вода', 'шт'], ['Напитки', 'Лимонад', 'шт'], [expect.any(String), 'АИ-92', 'л'],
    ]);
    expect(documentRecords(b)).toEqual(documentRecords(a));
    for (const filters of [{ ...EMPTY_FILTERS, productId: 'p2' }, { ...EMPTY_FILTERS, groupId: 'g1' }])
      expect(byProduct(b, filters, []).map((o) => o.id)).toEqual(byProduct(a, filters, []).map((o) => o.id));
  });

  it('leaves a page in the full form and an empty answer as they came', () => {
    expect(withLineProducts(full() as never)).toEqual(full());
    expect(withLineProducts(null as never)).toBeNull();
  });
});

const product = (over: Partial<ProductMovementRow>): ProductMovementRow => ({
  productId: 'p', productName: 'P', productShortName: null, unitName: 'шт', groupId: null, groupName: null, startBalance: 0, incomeQty: 0,
  incomeSum: 0, saleQty: 0, saleSum: 0, saleDiscount: 0, returnsQty: 0, returnsSum: 0, outcomeQty: 0, outcomeSum: 0, writeoffQty: 0,
  writeoffSum: 0, endBalance: 0, diff: 0, ...over,
});

describe('product turnover rows', () => {
  it('keeps a product with only balances, drops one with every figure 0', () => {
    expect(baseRows([product({ productId: 'a', startBalance: 5, endBalance: 5 }), product({ productId: 'b' })]).map((r) => r.productId)).toEqual(['a']);
  });

  it('filters by movement types, category and search over the category name', () => {
    const rows = [
      product({ productId: 'sale', saleQty: 1, groupId: 'g1', groupName: 'Напитки' }),
      product({ productId: 'writeoff', writeoffQty: 2, groupId: 'g2', groupName: 'Сладости' }),
      product({ productId: 'income', incomeQty: 3, groupId: 'g1', groupName: 'Напитки' }),
    ];
    expect(shownRows(rows, { search: '', kinds: new Set(['sale', 'writeoff']), groupId: null }).map((r) => r.productId)).toEqual(['sale', 'writeoff']);
    expect(shownRows(rows, { search: '  напит ', kinds: new Set(), groupId: null }).map((r) => r.productId)).toEqual(['sale', 'income']);
    expect(shownRows(rows, { search: '', kinds: new Set(), groupId: 'g2' }).map((r) => r.productId)).toEqual(['writeoff']);
  });

  it('pages 120 rows by 50: page 3 holds rows 101 to 120, and the total sums them all', () => {
    const rows = Array.from({ length: 120 }, (_, i) => product({ productId: String(i), saleQty: 1 }));
    const page = pageOf(rows, 3, 50);
    expect([page.first, page.last, page.pages, page.rows.length]).toEqual([101, 120, 3, 20]);
    expect(pageOf(rows, 9, 50).page).toBe(3);
    expect(totalsOf(rows).saleQty).toBe(120);
  });

  it('lists a product without category under its caption, sorted among the group names', () => {
    const groups = byCategory([product({ productId: 'x', groupId: 'g', groupName: 'Вода' }), product({ productId: 'y' })], 'Без категории');
    expect(groups.map((g) => g.name)).toEqual(['Без категории', 'Вода']);
  });
});

describe('dispenser counters', () => {
  const dispensers = [{ id: 'd1', name: 'ТРК 1', nozzles: [{ id: 'n1', address: 1, tank_id: 't1' }, { id: 'n2', address: 2, tank_id: 't1' }, { id: 'n3', address: 3, tank_id: null }] }] as never;
  const entry = (shiftVolume: number) => ({ dispenserId: 'd1', nozzleId: '', totalVolume: 100000, totalAmount: 1000, shiftVolume, shiftAmount: 500, lastUpdated: '2025-05-14T10:00:00Z' });
  const db = (fo_volume: number) => ({ nozzle_id: '', fo_volume, fo_amount: 400, oi_volume: 0, oi_amount: 0 });

  it('sets the shift counter beside the database: 15050 against 150.00 matches, against 140.00 is critical', () => {
    const rows = counterRows(dispensers, { n1: entry(15050), n2: entry(15050) }, { n1: db(150), n2: db(140) }, new Map([['t1', 'АИ-92']]));
    expect(rows[0]?.volumeDiff).toBeCloseTo(0.5, 6);
    expect(rows[0]?.discrepancy).toBe('match');
    expect(rows[1]?.volumeDiff).toBeCloseTo(10.5, 6);
    expect(rows[1]?.discrepancy).toBe('critical');
    expect(rows[1]?.amountDiff).toBe(100);
    expect(rows[0]?.tankName).toBe('АИ-92');
  });

  it('marks a nozzle that never answered as unknown and needing attention', () => {
    const rows = counterRows(dispensers, {}, {}, new Map());
    expect(rows[2]).toMatchObject({ shiftVolume: null, volumeDiff: null, discrepancy: 'unknown', tankName: 'Unknown', fo_volume: 0 });
    expect(needsAttention(rows[2])).toBe(true);
    expect(discrepancyOf(-9.99)).toBe('warning');
  });

  it("a charger's rows and its tank's card are energy, a pump's litres", () => {
    const station = [
      ...(dispensers as unknown as object[]),
      { id: 'd2', name: 'EV 1', dispenser_type: 'EvCharger', nozzles: [{ id: 'e1', address: 1, tank_id: 't2' }] },
    ] as never;
    const rows = counterRows(station, {}, { e1: db(2) }, new Map([['t1', 'АИ-92'], ['t2', 'Сеть']]));
    expect(rows.map((r) => [r.nozzleId, r.energy])).toEqual([['n1', false], ['n2', false], ['n3', false], ['e1', true]]);
    expect(byTank(rows).map((x) => [x.tankName, x.energy])).toEqual([['АИ-92', false], ['Сеть', true], ['Unknown', false]]);
  });

  it('sums counters skipping the unknown ones, unknown when all are', () => {
    expect(knownSum([null, 2, 3])).toBe(5);
    expect(knownSum([null, null])).toBeNull();
  });
});

describe('loading a long report page by page', () => {
  it('asks page after page until the total, reporting each, and stops at a short page', async () => {
    const asked: [number, number][] = [];
    const progress: number[] = [];
    const rows = Array.from({ length: 12 }, (_, i) => i);
    const fetch = (page: number, size: number) => {
      asked.push([page, size]);
      return Promise.resolve({ items: rows.slice((page - 1) * size, page * size) });
    };
    expect(await loadInPages(12, fetch, (done) => progress.push(done), 5)).toEqual(rows);
    expect(asked).toEqual([[1, 5], [2, 5], [3, 5]]);
    expect(progress).toEqual([5, 10, 12]);
    asked.length = 0;
    expect(await loadInPages(20, fetch, undefined, 5)).toHaveLength(12);
    expect(asked.at(-1)).toEqual([3, 5]);
    expect(await loadInPages(7, fetch, undefined, 5)).toEqual(rows.slice(0, 7));
  });
});

// The documents' files walk the period's orders (the PDF twice) while sales may still close in a
// period that reaches now: newest first, a new sale comes before every row already there.
describe('walking a report that grows while it is read', () => {
  const at = (minute: number) => new Date(Date.UTC(2026, 11, 28, 8, minute)).toISOString();
  const list = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `o${n - i}`, d_created: at(n - i) }));
  const walk = async (orders: { id: string; d_created: string | null }[], expected: number, createdUpTo: number | null = null) => {
    const seen: string[] = [];
    const progress: [number, number][] = [];
    const latest = await walkOrderPages(
      (page, size) => Promise.resolve({ items: orders.slice((page - 1) * size, page * size) }),
      (page) => {
        seen.push(...page.map((o) => o.id));
      },
      expected,
      { pageRows: 5, createdUpTo, onProgress: (done, total) => progress.push([done, total]) },
    );
    return { seen, latest, progress };
  };

  it('a sale closed since the count was shown does not push the oldest order out', async () => {
    const orders = list(13); // the screen counted 12
    const { seen, progress } = await walk(orders, 12);
    expect(seen).toEqual(orders.map((o) => o.id));
    expect(seen.at(-1)).toBe('o1');
    expect(progress).toEqual([
      [5, 12],
      [10, 12],
      [13, 13],
    ]);
  });

  it('a second walk hands over the rows of the first although sales came meanwhile', async () => {
    const orders = list(10);
    const first = await walk(orders, 10);
    expect(first.latest).toBe(Date.parse(at(10)));
    orders.unshift({ id: 'o12', d_created: at(12) }, { id: 'o11', d_created: at(11) });
    const second = await walk(orders, 10, first.latest);
    expect(second.seen).toEqual(first.seen);
  });

  it('an order without a readable creation time is never left out', async () => {
    const orders = [{ id: 'x', d_created: null }, { id: 'y', d_created: 'not a date' }, ...list(3)];
    expect((await walk(orders, 5, Date.parse(at(1)))).seen).toEqual(['x', 'y', 'o1']);
  });
});
