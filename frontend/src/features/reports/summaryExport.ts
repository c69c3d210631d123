// The summary's workbook (four sheets, money in whole numbers) and its printed page.
import type { MovementReport, ProductEntity } from '@/api/records';
import { translate as t } from '@/i18n';
import { escapeHtml } from '@/lib/html';
import { shares, stockValues, worthVerdict, type Figures } from '@/features/reports/summaryModel';
import { money, numberOf } from '@/features/reports/reportFormat';
import { formatDateTime, formatPercent } from '@/lib/format';

const whole = (v: number) => Math.round(v);

/** Revenue, expenses and the business worth of the printed and exported summary (the types'
 *  sums hold their taxes). */
function totalsOf(r: MovementReport, saleStock: number) {
  const x = r.totalsByType;
  const rev = x.saleSum + x.saleDispenserSum + x.outcomeSum;
  const exp = x.incomeSum + x.returnsSum;
  return { rev, exp, worth: r.totalSum + saleStock };
}

export async function summaryWorkbook(r: MovementReport, count: number, products: readonly ProductEntity[], f: Figures, now = new Date()): Promise<Uint8Array> {
  // The workbook values the stock at each product's own income price.
  const stock = stockValues(products, {}, false);
  const { rev, exp, worth } = totalsOf(r, stock.saleStock);
  const x = r.totalsByType;
  // The writer is its own chunk, loaded on the first export.
  const { addRowsSheet, newWorkbook, workbookBytes } = await import('@/lib/export/xlsx');
  const wb = newWorkbook();
  addRowsSheet(
    wb,
    t('summary.sheet_overview'),
    [
      [t('menu.report.summary')],
      [t('summary.generated'), formatDateTime(now)],
      [],
      [t('summary.parameter'), t('summary.value')],
      [t('summary.stock_cost'), whole(stock.costStock)],
      [t('summary.stock_sale'), whole(stock.saleStock)],
      [t('summary.potential_profit'), whole(stock.saleStock - stock.costStock)],
      [t('summary.revenue'), whole(rev)],
      [t('summary.expenses_total'), whole(exp)],
      [t('summary.business_worth'), whole(worth)],
    ],
    [45, 25],
    new Set([0, 3]),
  );
  // A type's sum holds its tax: the line reads the sum without tax, the tax, and the sum.
  const line = (label: string, sum: number, tax: number) => [label, whole(sum - tax), whole(tax), whole(sum)];
  const incomeLines = [
    line(t('summary.type.Sale'), x.saleSum, x.saleTax),
    line(t('summary.type.SaleDispenser'), x.saleDispenserSum, x.saleDispenserTax),
    line(t('summary.type.Outcome'), x.outcomeSum, x.outcomeTax),
  ];
  const expenseLines = [line(t('summary.type.Income'), x.incomeSum, x.incomeTax), line(t('summary.type.Returns'), x.returnsSum, x.returnsTax)];
  const total = (lines: (string | number)[][]) => [t('report.total'), ...[1, 2, 3].map((i) => lines.reduce((s, l) => s + numberOf(l[i]), 0))];
  addRowsSheet(
    wb,
    t('summary.sheet_detail'),
    [
      [t('summary.operation_type'), t('summary.sum'), t('summary.tax'), t('report.total')],
      [`── ${t('summary.income_sources')} ──`],
      ...incomeLines,
      total(incomeLines),
      [`── ${t('summary.expense_sources')} ──`],
      ...expenseLines,
      total(expenseLines),
    ],
    [35, 18, 18, 20],
    new Set([0, 1, 5, 6, 9]),
  );
  const sh = shares(f.inc, f.out);
  addRowsSheet(
    wb,
    t('summary.sheet_stats'),
    [
      [t('summary.parameter'), t('summary.value')],
      [t('summary.orders_total'), count],
      [t('summary.products_total'), products.length],
      [t('summary.avg_order'), count === 0 ? 0 : whole(Math.abs(r.totalSum) / count)],
      [t('summary.total_discount'), whole(r.totalDiscount)],
      [t('summary.total_tax'), whole(r.totalTax)],
      [t('summary.margin_percent'), stock.costStock > 0 ? formatPercent(((stock.saleStock - stock.costStock) / stock.costStock) * 100) : '0%'],
      [t('summary.income_share'), formatPercent(sh.income)],
      [t('summary.expense_share'), formatPercent(sh.expense)],
    ],
    [35, 25],
    new Set([0]),
  );
  if (products.length > 0) {
    const rows = products.map((p, i) => {
      const balance = numberOf(p.balance);
      return [i + 1, p.name, balance, whole(numberOf(p.income_price)), whole(numberOf(p.sale_price)), whole(numberOf(p.income_price) * balance), whole(numberOf(p.sale_price) * balance)];
    });
    addRowsSheet(
      wb,
      t('summary.sheet_stock'),
      [
        ['№', t('summary.product_name'), t('summary.balance'), t('summary.income_price'), t('summary.sale_price'), t('summary.cost_income'), t('summary.cost_sale')],
        ...rows,
        ['', t('report.total'), '', '', '', whole(stock.costStock), whole(stock.saleStock)],
      ],
      [5, 30, 12, 18, 18, 20, 20],
      new Set([0, rows.length + 1]),
    );
  }
  return workbookBytes(wb);
}

/** The printed summary's body (custom HTML of the print routine); every figure escaped. */
export function summaryPrintHtml(r: MovementReport, count: number, products: readonly ProductEntity[], now = new Date()): string {
  const stock = stockValues(products, {}, false);
  const { rev, exp, worth } = totalsOf(r, stock.saleStock);
  const x = r.totalsByType;
  const sum = t('currency.sum');
  const m = (v: number) => `${escapeHtml(money(v))} ${escapeHtml(sum)}`;
  const row = (label: string, value: string, cls = '') => `<tr${cls ? ` class="${cls}"` : ''}><td>${escapeHtml(label)}</td><td class="num">${value}</td></tr>`;
  const typeRows = (lines: [string, number, number][]) =>
    lines.map(([label, s, tax]) => `<tr><td>${escapeHtml(label)}</td><td class="num">${m(s - tax)}</td><td class="num">${m(tax)}</td><td class="num">${m(s)}</td></tr>`).join('');
  const typeTable = (title: string, lines: [string, number, number][]) =>
    `<div class="section"><h3>${escapeHtml(title)}</h3><table><thead><tr><th>${escapeHtml(t('summary.operation_type'))}</th><th>${escapeHtml(t('summary.sum'))}</th><th>${escapeHtml(
      t('summary.tax'),
    )}</th><th>${escapeHtml(t('report.total'))}</th></tr></thead><tbody>${typeRows(lines)}</tbody></table></div>`;
  const pct = (v: number) => formatPercent(v);
  const margin = stock.costStock > 0 ? pct(((stock.saleStock - stock.costStock) / stock.costStock) * 100) : '0%';
  const good = worth >= 0;
  const ratio = rev === 0 ? '0%' : pct((worth / (rev + stock.saleStock)) * 100);
  const sh = shares(rev, exp);
  const bothZero = rev + exp === 0;
  return `<p>${escapeHtml(t('summary.generated'))}: ${escapeHtml(formatDateTime(now))}</p>
<div class="section"><h3>${escapeHtml(t('summary.financial_overview'))}</h3><table><thead><tr><th>${escapeHtml(t('summary.parameter'))}</th><th>${escapeHtml(t('summary.value'))}</th></tr></thead><tbody>
${row(t('summary.stock_cost'), m(stock.costStock))}${row(t('summary.stock_sale'), m(stock.saleStock))}${row(t('summary.potential_profit'), m(stock.saleStock - stock.costStock))}
${row(t('summary.income'), m(rev))}${row(t('summary.expenses_total'), m(exp))}${row(t('summary.business_worth'), `${good ? '+' : ''}${m(worth)}`, good ? 'ok total' : 'warn total')}
</tbody></table></div>
${typeTable(t('summary.income_sources'), [[t('summary.type.Sale'), x.saleSum, x.saleTax], [t('summary.type.SaleDispenser'), x.saleDispenserSum, x.saleDispenserTax], [t('summary.type.Outcome'), x.outcomeSum, x.outcomeTax]])}
${typeTable(t('summary.expense_sources'), [[t('summary.type.Income'), x.incomeSum, x.incomeTax], [t('summary.type.Returns'), x.returnsSum, x.returnsTax]])}
<div class="section"><h3>${escapeHtml(t('summary.quick_stats'))}</h3><table><tbody>
${row(t('summary.orders_total'), escapeHtml(count))}${row(t('summary.products_total'), escapeHtml(products.length))}
${row(t('summary.avg_order'), m(count === 0 ? 0 : Math.abs(r.totalSum) / count))}${row(t('summary.total_discount'), m(r.totalDiscount))}${row(t('summary.margin_percent'), escapeHtml(margin))}
</tbody></table></div>
<div class="section ${good ? 'box-ok' : 'box-warn'}"><h3>${escapeHtml(t('summary.financial_state'))}</h3><table><tbody>
${row(t('summary.worth_ratio'), escapeHtml(ratio))}${row(t('summary.income_share'), escapeHtml(bothZero ? '0%' : pct(sh.income)))}${row(t('summary.expense_share'), escapeHtml(bothZero ? '0%' : pct(sh.expense)))}
</tbody></table><p class="total">${escapeHtml(t(`summary.verdict.${worthVerdict(worth, exp)}`))}</p></div>`;
}
