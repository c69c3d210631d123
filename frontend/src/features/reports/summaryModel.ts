// The figures of the summary, worked out from the movement report's totals, the catalogue and
// the last income prices: results, stock values, sources, ratios, the comparison of two
// periods and the charts' series.
import type { MovementReport, MovementTotals, ProductEntity } from '@/api/records';
import type { Period } from '@/features/reports/period/periodModel';

const ZERO_TOTALS: MovementTotals = {
  incomeSum: 0, incomeTax: 0, incomeDiscount: 0, outcomeSum: 0, outcomeTax: 0, outcomeDiscount: 0, saleSum: 0, saleTax: 0,
  saleDiscount: 0, saleDispenserSum: 0, saleDispenserTax: 0, saleDispenserDiscount: 0, returnsSum: 0, returnsTax: 0,
  returnsDiscount: 0, incomeFuelSum: 0, incomeFuelTax: 0, incomeFuelDiscount: 0, incomeGoodsSum: 0, incomeGoodsTax: 0,
  incomeGoodsDiscount: 0, outcomeFuelSum: 0, outcomeFuelTax: 0, outcomeFuelDiscount: 0, outcomeGoodsSum: 0,
  outcomeGoodsTax: 0, outcomeGoodsDiscount: 0, writeoffSum: 0, writeoffTax: 0, writeoffDiscount: 0, contractSaleSum: 0,
  contractSaleTax: 0, contractSaleDiscount: 0,
};

export const EMPTY_REPORT: MovementReport = {
  totalSum: 0, totalTax: 0, totalDiscount: 0, totalIncoming: 0, totalOutgoing: 0, totalsByType: ZERO_TOTALS, contractIncome: 0,
};

const num = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** The report's figures as numbers (the core may write decimals as texts). */
export function reportOf(meta: Partial<MovementReport> | null | undefined): MovementReport {
  const t = (meta?.totalsByType ?? {}) as Partial<Record<keyof MovementTotals, unknown>>;
  const totals = Object.fromEntries(Object.keys(ZERO_TOTALS).map((k) => [k, num(t[k as keyof MovementTotals])])) as unknown as MovementTotals;
  return {
    totalSum: num(meta?.totalSum),
    totalTax: num(meta?.totalTax),
    totalDiscount: num(meta?.totalDiscount),
    totalIncoming: num(meta?.totalIncoming),
    totalOutgoing: num(meta?.totalOutgoing),
    totalsByType: totals,
    contractIncome: num(meta?.contractIncome),
  };
}

/** The six order types of the breakdown, in their order, with their fields' prefix. */
export const BREAKDOWN = [
  { type: 'Sale', key: 'sale', sign: '+', word: 'income' },
  { type: 'SaleDispenser', key: 'saleDispenser', sign: '+', word: 'income' },
  { type: 'Income', key: 'income', sign: '-', word: 'expense' },
  { type: 'Outcome', key: 'outcome', sign: '+', word: 'refund' },
  { type: 'Returns', key: 'returns', sign: '-', word: 'refund' },
  { type: 'WriteOff', key: 'writeoff', sign: '-', word: 'loss' },
] as const;
export type BreakdownKey = (typeof BREAKDOWN)[number]['key'];

export interface TypeTotals {
  sum: number;
  tax: number;
  discount: number;
  total: number;
}

/** A type's figures: its lines' costs hold their taxes, so `total` is the money itself (the
 *  type's sum), `tax` the part of it that is tax and `sum` the rest (the sum without tax). */
export function typeTotals(t: MovementTotals, key: BreakdownKey): TypeTotals {
  const money = t[`${key}Sum`];
  const tax = t[`${key}Tax`];
  return { sum: money - tax, tax, discount: t[`${key}Discount`], total: money };
}

/** Sale and income price of a product's stock: the last income price where there is one. */
export function stockValues(products: readonly ProductEntity[], lastIncome: Readonly<Record<string, number>>, useLastIncome = true) {
  let saleStock = 0;
  let costStock = 0;
  for (const p of products) {
    const balance = num(p.balance);
    saleStock += num(p.sale_price) * balance;
    const last = useLastIncome && p.id ? lastIncome[p.id] : undefined;
    costStock += (last !== undefined && Number.isFinite(last) ? last : num(p.income_price)) * balance;
  }
  return { saleStock, costStock };
}

export interface Figures {
  inc: number;
  out: number;
  net: number;
  margin: number;
  saleStock: number;
  costStock: number;
  potential: number;
  /** (SaleStock − CostStock) / CostStock × 100, null when CostStock is 0. */
  markup: number | null;
}

export function figuresOf(r: MovementReport, stock: { saleStock: number; costStock: number }): Figures {
  const inc = r.totalIncoming;
  const out = r.totalOutgoing;
  const net = r.totalSum;
  const potential = stock.saleStock - stock.costStock;
  return {
    inc,
    out,
    net,
    margin: inc === 0 ? 0 : (net / inc) * 100,
    saleStock: stock.saleStock,
    costStock: stock.costStock,
    potential,
    markup: stock.costStock > 0 ? (potential / stock.costStock) * 100 : null,
  };
}

/** The sources of income and of expenses (each the type's sum, which holds its tax). */
export function sources(r: MovementReport) {
  const t = r.totalsByType;
  return {
    sales: t.saleSum + t.saleDispenserSum,
    providerReturn: t.outcomeSum,
    contractIncome: r.contractIncome,
    contractSale: t.contractSaleSum,
    purchases: t.incomeSum,
    customerReturn: t.returnsSum,
    writeoff: t.writeoffSum,
  };
}

/** Inc / (Inc + Out) and Out / (Inc + Out) as percents; 0 without both. */
export function shares(inc: number, out: number): { income: number; expense: number } {
  const all = inc + out;
  return all === 0 ? { income: 0, expense: 0 } : { income: (inc / all) * 100, expense: (out / all) * 100 };
}

export type VerdictKey = 'excellent' | 'strong' | 'stable' | 'check';

/** The verdict of a flow: by Inc / Out while the net is not negative. */
export function flowVerdict(net: number, inc: number, out: number): VerdictKey {
  if (net < 0) return 'check';
  const ratio = out === 0 ? Infinity : inc / out;
  return ratio > 1.5 ? 'excellent' : ratio > 1.2 ? 'strong' : 'stable';
}

/** The verdict of the printed summary: by the business worth against the expenses. */
export function worthVerdict(worth: number, exp: number): VerdictKey {
  if (worth < 0) return 'check';
  return worth > 1.5 * exp ? 'excellent' : worth > 1.2 * exp ? 'strong' : 'stable';
}

// ---- comparison ----

/** The previous period: as long as the chosen one, ending 1 ms before its start. */
export function previousPeriod(p: Period): Period {
  const from = new Date(p.from).getTime();
  const to = new Date(p.to).getTime();
  const end = from - 1;
  return { from: new Date(end - (to - from)).toISOString(), to: new Date(end).toISOString() };
}

/** The chosen period moved back 12 months. */
export function yearBackPeriod(p: Period): Period {
  const back = (iso: string) => {
    const d = new Date(iso);
    d.setFullYear(d.getFullYear() - 1);
    return d.toISOString();
  };
  return { from: back(p.from), to: back(p.to) };
}

export interface Side {
  count: number;
  report: MovementReport;
}

export interface ComparisonRow {
  label: string;
  first: number;
  second: number;
  diff: number;
  /** null when both are 0 ("—"). */
  percent: number | null;
}

export function changePercent(first: number, second: number): number | null {
  if (first === 0) return second === 0 ? null : 100;
  return ((second - first) / Math.abs(first)) * 100;
}

/** The comparison table's rows, labelled by catalogue keys. */
export function comparisonRows(a: Side, b: Side): ComparisonRow[] {
  const row = (label: string, f: (s: Side) => number): ComparisonRow => {
    const first = f(a);
    const second = f(b);
    return { label, first, second, diff: second - first, percent: changePercent(first, second) };
  };
  const t = (s: Side) => s.report.totalsByType;
  return [
    row('summary.cmp_operations', (s) => s.count),
    row('summary.cmp_income', (s) => s.report.totalIncoming),
    row('summary.cmp_expense', (s) => s.report.totalOutgoing),
    row('summary.cmp_net', (s) => s.report.totalSum),
    row('summary.cmp_type_income', (s) => t(s).incomeSum),
    row('summary.cmp_type_sale', (s) => t(s).saleSum),
    row('summary.cmp_type_dispenser', (s) => t(s).saleDispenserSum),
    row('summary.cmp_type_outcome', (s) => t(s).outcomeSum),
    row('summary.cmp_type_returns', (s) => t(s).returnsSum),
    row('summary.cmp_type_writeoff', (s) => t(s).writeoffSum),
    row('summary.cmp_tax', (s) => s.report.totalTax),
    row('summary.cmp_discount', (s) => s.report.totalDiscount),
  ];
}

// ---- charts ----

/** The parts of the income and expense bars (each the type's sum, its tax within), labelled by
 *  catalogue keys. */
export function flowParts(r: MovementReport) {
  const t = r.totalsByType;
  return {
    income: [
      { label: 'summary.part_sale', value: t.saleSum },
      { label: 'summary.part_dispenser', value: t.saleDispenserSum },
      { label: 'summary.part_outcome', value: t.outcomeSum },
    ],
    expense: [
      { label: 'summary.part_income', value: t.incomeSum },
      { label: 'summary.part_returns', value: t.returnsSum },
      { label: 'summary.part_writeoff', value: t.writeoffSum },
    ],
  };
}

/** Shares in whole percent of the non-zero parts. */
export function ringShares(parts: readonly { label: string; value: number }[]): { label: string; value: number; percent: number }[] {
  const shown = parts.filter((p) => p.value !== 0);
  const all = shown.reduce((s, p) => s + p.value, 0);
  return shown.map((p) => ({ ...p, percent: all === 0 ? 0 : Math.round((p.value / all) * 100) }));
}

/** Sum, tax and discount per type for the "Налоги и скидки" bars; types with all three 0 left out. */
export function taxBars(r: MovementReport) {
  const t = r.totalsByType;
  const types = [
    ['summary.bar_sale', 'sale'],
    ['summary.bar_fuel', 'saleDispenser'],
    ['summary.bar_purchase', 'income'],
    ['summary.bar_provider_return', 'outcome'],
    ['summary.bar_customer_return', 'returns'],
    ['summary.bar_writeoff', 'writeoff'],
  ] as const;
  return types
    .map(([label, key]) => ({ label, sum: t[`${key}Sum`], tax: t[`${key}Tax`], discount: t[`${key}Discount`] }))
    .filter((b) => b.sum !== 0 || b.tax !== 0 || b.discount !== 0);
}
