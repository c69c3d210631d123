// The summary: a financial overview of a period worked out from the movement report's totals,
// the catalogue and the last income prices, with a comparison, charts, ratios, the tax report
// and its workbook and printed page.
import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ProductEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { useSummaryStore } from '@/features/reports/store';
import { hasPermission } from '@/shell/roles';
import { useUserStore } from '@/stores/userStore';
import { printData, saveExport, todayStamp, type ExportFormat } from '@/lib/export';
import { ReportFrame, Figure } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { useMovementStore } from '@/features/reports/movementStore';
import { SummaryCharts, TypeBreakdown } from '@/features/reports/TypeBreakdown';
import { figuresOf, flowVerdict, shares, sources, stockValues } from '@/features/reports/summaryModel';
import { summaryPrintHtml, summaryWorkbook } from '@/features/reports/summaryExport';
import { money, pct1, periodText, shortBig, signed } from '@/features/reports/reportFormat';
import { TaxReport } from '@/features/reports/SummaryTaxReport';
import { StatusStrip, Comparison } from '@/features/reports/SummaryPanels';
import { formatFixed } from '@/lib/format';

export function SummaryReportPage() {
  const { t } = useTranslation();
  const { report, count, loading, load } = useMovementStore();
  const roles = useUserStore((s) => s.currentUser?.roles ?? null);
  const [products, setProducts] = useState<ProductEntity[]>([]);
  const [lastIncome, setLastIncome] = useState<Record<string, number>>({});
  const exporting = useExportRun();
  const reload = useCallback(
    (p: Period) => {
      void load({ page: 1, rows: 25, sortField: 'DCreated', sortOrder: 'Desc', filters: { d_move: [p.from, p.to] } });
      useSummaryStore.getState().getProducts().then((list) => setProducts(list ?? [])).catch((e: unknown) => console.error('[Reports] products', e));
      useSummaryStore.getState().getLastIncomePrices().then(setLastIncome).catch((e: unknown) => console.error('[Reports] last income prices', e));
    },
    [load],
  );
  const period = usePeriod({ onPeriod: reload });
  const periodRef = useRef(period.period);
  periodRef.current = period.period;

  const f = useMemo(() => figuresOf(report, stockValues(products, lastIncome)), [report, products, lastIncome]);
  const src = sources(report);
  const sh = shares(f.inc, f.out);
  const verdict = flowVerdict(f.net, f.inc, f.out);
  const x = report.totalsByType;
  const incomeKinds = [x.saleSum, x.saleDispenserSum, x.outcomeSum].filter((v) => v > 0).length;
  const expenseKinds = [x.incomeSum, x.returnsSum, x.writeoffSum].filter((v) => v > 0).length;
  const allSums = x.saleSum + x.saleDispenserSum + x.incomeSum + x.outcomeSum + x.returnsSum + x.writeoffSum;
  const allTaxes = x.saleTax + x.saleDispenserTax + x.incomeTax + x.outcomeTax + x.returnsTax + x.writeoffTax;
  const share = (v: number) => (f.inc + f.out === 0 ? 0 : (v / (f.inc + f.out)) * 100);

  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      if (format !== 'xlsx' && format !== 'xls') {
        showErrorToast(t('summary.format_unsupported', { format: format.toUpperCase() }));
        return null;
      }
      if (products.length === 0) {
        nothingTo('export');
        return null;
      }
      return saveExport(await summaryWorkbook(report, count, products, f), `summary_report_${todayStamp()}.xlsx`, 'xlsx');
    });
  const onPrint = () =>
    void exporting.print(async () => {
      if (products.length === 0) return nothingTo('print');
      await printData([], { filename: 'summary_report', title: t('menu.report.summary'), columns: [], customHTML: summaryPrintHtml(report, count, products) });
    });

  return (
    <ReportFrame
      title="menu.report.summary"
      icon="pi pi-chart-pie"
      testId="summary-report"
      extra={
        <span className="kv-muted">
          {t('report.period')}: {periodText(period.period)} <span className="kv-badge" data-testid="operations-count">{count} {t('summary.operations')}</span>
        </span>
      }
      filters={<PeriodBar state={period} />}
      actions={
        <>
          <ExportPrintPair onExport={onExport} onPrint={onPrint} exportDisabled={loading || products.length === 0} printDisabled={loading || products.length === 0} loading={exporting.busy} />
          <Button type="button" size="small" text icon={loading ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'} aria-label={t('report.refresh')} disabled={!periodRef.current} onClick={() => periodRef.current && reload(periodRef.current)} />
        </>
      }
    >
      <ExportProgressBar run={exporting} />
      {loading && <p className="kv-muted">{t('loading')}</p>}
      <StatusStrip />
      <section data-testid="financial-overview">
        <h2>{t('summary.financial_overview')}</h2>
        <h3>{t('summary.period_results')}</h3>
        <div className="kv-cards">
          <Figure testId="fig-income" label={t('summary.income')} value={money(f.inc)} hint={t('summary.income_hint')} tone="ok" />
          <Figure testId="fig-expense" label={t('summary.expenses_total')} value={money(f.out)} hint={t('summary.expense_hint')} tone="bad" />
          <Figure testId="fig-net" label={t('summary.net_flow')} value={signed(f.net, money(f.net))} hint={`${t('summary.profit_margin')} ${pct1(f.margin)}`} tone={f.net >= 0 ? 'ok' : 'warn'} />
        </div>
        <h3>
          {t('summary.current_stock')} ({t('summary.now')})
        </h3>
        <div className="kv-cards">
          <Figure testId="fig-cost-stock" label={t('summary.stock_cost')} value={money(f.costStock)} hint={`${products.length} ${t('summary.products')}`} />
          <Figure testId="fig-sale-stock" label={t('summary.stock_sale')} value={money(f.saleStock)} hint={t('summary.by_sale_prices')} />
          <Figure
            testId="fig-potential"
            label={t('summary.potential_profit')}
            value={money(f.potential)}
            hint={f.markup !== null ? `${t('summary.margin_percent')} ${pct1(f.markup)}` : undefined}
          />
        </div>
        <div className="kv-cards">
          <div className="kv-card" data-testid="income-sources">
            <h3>{t('summary.income_sources')}</h3>
            <p>
              {t('summary.customer_sales')}: <strong>{money(src.sales)}</strong>
            </p>
            <p>
              {t('summary.provider_return')}: <strong>{money(src.providerReturn)}</strong>
            </p>
            {src.contractIncome > 0 && (
              <p>
                {t('summary.contract_income')}: <strong>{money(src.contractIncome)}</strong>
              </p>
            )}
            {x.contractSaleSum > 0 && (
              <p>
                {t('summary.contract_dispensed')}: <strong>{money(src.contractSale)}</strong>
              </p>
            )}
          </div>
          <div className="kv-card" data-testid="expense-sources">
            <h3>{t('summary.expense_sources')}</h3>
            <p>
              {t('summary.purchases')}: <strong>{money(src.purchases)}</strong>
            </p>
            <p>
              {t('summary.customer_return')}: <strong>{money(src.customerReturn)}</strong>
            </p>
            <p>
              {t('summary.writeoff')}: <strong>{money(src.writeoff)}</strong>
            </p>
          </div>
        </div>
      </section>
      <section className="kv-cards" data-testid="quick-stats">
        <div className="kv-card">
          <h3>{t('summary.quick_stats')}</h3>
          <p>
            {t('summary.orders_total')}: <strong>{count}</strong>
          </p>
          <p>
            {t('summary.gross_sum')}: <strong>{money(Math.abs(f.net))}</strong>
          </p>
          <p>
            {t('summary.total_tax')}: <strong>{money(Math.abs(report.totalTax))}</strong>
          </p>
          {report.totalDiscount > 0 && (
            <p>
              {t('summary.total_discount')}: <strong>{money(report.totalDiscount)}</strong>
            </p>
          )}
          <p>
            {t('summary.avg_order')}: <strong>{count === 0 ? '0' : money(Math.abs(f.net) / count)}</strong>
          </p>
          <p>
            {t('summary.income_kinds')}: <strong>{incomeKinds}</strong> · {t('summary.expense_kinds')}: <strong>{expenseKinds}</strong>
          </p>
        </div>
        <div className="kv-card" data-testid="financial-state">
          <h3>{t('summary.financial_state')}</h3>
          <p>
            <strong>{pct1(f.margin)}</strong> {t('summary.profit_margin')} <small className="kv-muted">{t('summary.margin_hint')}</small>
          </p>
          <p>
            {t('summary.income_share')}: <strong>{pct1(sh.income)}</strong> · {t('summary.expense_share')}: <strong>{pct1(sh.expense)}</strong>
          </p>
          <p>
            {t('summary.income_expense')}: <strong>{f.out === 0 ? '—' : `${formatFixed(f.inc / f.out, 2)}x`}</strong>
          </p>
          <p className={f.net >= 0 ? 'kv-positive-green' : 'kv-negative'}>{t(f.net >= 0 ? 'summary.positive_flow' : 'summary.negative_flow')}</p>
          <p>{t(`summary.verdict.${verdict}`)}</p>
        </div>
      </section>
      <Comparison period={period.period} />
      <TypeBreakdown report={report} />
      <SummaryCharts report={report} />
      <section className="kv-cards" data-testid="analytics">
        <div className="kv-card">
          <h3>{t('summary.profitability')}</h3>
          <p>
            {t('summary.income_per_expense')}: <strong>{f.out === 0 ? '—' : `${formatFixed(f.inc / f.out, 2)}×`}</strong>
          </p>
          <p>
            {t('summary.cost_payback')}: <strong>{f.out === 0 ? '—' : signed(f.inc - f.out, pct1(((f.inc - f.out) / f.out) * 100))}</strong>
          </p>
          <p>
            {t('summary.net_result')}: <strong>{shortBig(f.net)}</strong>
          </p>
        </div>
        <div className="kv-card">
          <h3>{t('summary.tax_burden')}</h3>
          <p>
            {t('summary.avg_tax_rate')}: <strong>{pct1(allSums === 0 ? 0 : (allTaxes / allSums) * 100)}</strong>
          </p>
          <p>
            {t('summary.tax_to_income')}: <strong>{pct1(f.inc === 0 ? 0 : (allTaxes / f.inc) * 100)}</strong>
          </p>
          <p>
            {t('summary.total_tax')}: <strong>{shortBig(report.totalTax)}</strong>
          </p>
          {report.totalDiscount > 0 && (
            <p>
              {t('summary.total_discount')}: <strong>{shortBig(report.totalDiscount)}</strong>
            </p>
          )}
        </div>
        <div className="kv-card">
          <h3>{t('summary.operations_structure')}</h3>
          {(
            [
              ['summary.part_sale', x.saleSum],
              ['summary.part_dispenser', x.saleDispenserSum],
              ['summary.part_income', x.incomeSum],
            ] as const
          ).map(([label, v]) => (
            <div key={label} className="kv-share">
              <span>
                {t(label)} {pct1(share(v))}
              </span>
              <progress max={100} value={share(v)} />
            </div>
          ))}
        </div>
        <div className="kv-card">
          <h3>
            {t('summary.stock_efficiency')} ({t('summary.now')})
          </h3>
          <p>
            {t('summary.markup')}: <strong>{f.markup === null ? '—' : pct1(f.markup)}</strong>
          </p>
          <p>
            {t('summary.potential_profit')}: <strong>{shortBig(f.potential)}</strong>
          </p>
          <p>
            {t('summary.products_total')}: <strong>{products.length}</strong>
          </p>
        </div>
      </section>
      {hasPermission(roles, 'tax_report') && period.period && <TaxReport period={period.period} />}
    </ReportFrame>
  );
}
