// The breakdown of a period by order type (one card per type, with sum, tax, discount and total)
// shared by the summary and the documents report, and the summary's charts.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Chart } from 'primereact/chart';
import type { MovementReport } from '@/api/records';
import { BREAKDOWN, flowParts, ringShares, taxBars, typeTotals } from '@/features/reports/summaryModel';
import { translate } from '@/i18n';
import { money } from '@/features/reports/reportFormat';

const BADGE: Record<string, string> = { income: 'summary.badge_income', expense: 'summary.badge_expense', refund: 'summary.badge_refund', loss: 'summary.badge_loss' };

export function TypeBreakdown({ report, onDetails }: { report: MovementReport; onDetails?: (type: string, label: string) => void }) {
  const { t } = useTranslation();
  const tt = report.totalsByType;
  return (
    <section className="kv-breakdown" data-testid="type-breakdown">
      <h2>{t('summary.breakdown')}</h2>
      <div className="kv-cards">
        {BREAKDOWN.map((b) => {
          const v = typeTotals(tt, b.key);
          const label = t(`summary.type.${b.type}`);
          const fuel = b.key === 'income' ? tt.incomeFuelSum : b.key === 'outcome' ? tt.outcomeFuelSum : 0;
          const goods = b.key === 'income' ? tt.incomeGoodsSum : b.key === 'outcome' ? tt.outcomeGoodsSum : 0;
          return (
            <article key={b.type} className="kv-card kv-type-card" data-testid={`type-${b.type}`}>
              <header>
                <h3>{label}</h3>
                <span className={`kv-badge ${b.sign === '+' ? 'kv-badge-ok' : 'kv-badge-bad'}`}>
                  {b.sign} {t(BADGE[b.word] ?? '')}
                </span>
              </header>
              {(b.type === 'Income' || b.type === 'Outcome' || b.type === 'Returns' || b.type === 'WriteOff') && <p className="kv-muted">{t(`summary.type_hint.${b.type}`)}</p>}
              <dl>
                <dt>{t('summary.sum')}:</dt>
                <dd data-testid="type-sum">{money(v.sum)}</dd>
                <dt>{t('summary.tax')}:</dt>
                <dd>{money(v.tax)}</dd>
                {v.discount > 0 && (
                  <>
                    <dt>{t('summary.discount')}:</dt>
                    <dd>{money(v.discount)}</dd>
                  </>
                )}
                <dt>{t('summary.all')}:</dt>
                <dd data-testid="type-total">{money(v.total)}</dd>
              </dl>
              {(fuel > 0 || goods > 0) && (
                <div className="kv-muted">
                  {t('summary.by_category')}: {fuel > 0 && `${t('summary.fuel')} ${money(fuel)}`} {goods > 0 && `${t('summary.goods')} ${money(goods)}`}
                </div>
              )}
              {onDetails && <Button type="button" size="small" text label={t('summary.details')} onClick={() => onDetails(b.type, label)} />}
            </article>
          );
        })}
      </div>
    </section>
  );
}

const COLOURS = ['#22c55e', '#3b82f6', '#a855f7', '#ef4444', '#f97316', '#64748b'];
const moneyAxis = { ticks: { callback: (v: number | string) => money(v) } };
const tooltip = { callbacks: { label: (c: { dataset: { label?: string }; raw: unknown }) => `${c.dataset.label ?? ''}: ${money(c.raw)} ${translate('currency.sum')}` } };

/** "Доходы и расходы", "Структура потока" and "Налоги и скидки". */
export function SummaryCharts({ report }: { report: MovementReport }) {
  const { t } = useTranslation();
  const parts = flowParts(report);
  const stacked = {
    labels: [t('summary.incomes'), t('summary.expenses')],
    datasets: [
      ...parts.income.map((p, i) => ({ label: t(p.label), data: [p.value, 0], backgroundColor: COLOURS[i], stack: 'flow' })),
      ...parts.expense.map((p, i) => ({ label: t(p.label), data: [0, p.value], backgroundColor: COLOURS[i + 3], stack: 'flow' })),
    ],
  };
  const ring = (list: { label: string; value: number; percent: number }[], offset: number) => ({
    labels: list.map((p) => `${t(p.label)} ${p.percent}%`),
    datasets: [{ data: list.map((p) => p.value), backgroundColor: list.map((_, i) => COLOURS[i + offset]) }],
  });
  const bars = taxBars(report);
  const withDiscount = bars.some((b) => b.discount !== 0);
  const taxData = {
    labels: bars.map((b) => t(b.label)),
    datasets: [
      { label: t('summary.sum'), data: bars.map((b) => b.sum), backgroundColor: COLOURS[1] },
      { label: t('summary.tax'), data: bars.map((b) => b.tax), backgroundColor: COLOURS[4] },
      ...(withDiscount ? [{ label: t('summary.discount'), data: bars.map((b) => b.discount), backgroundColor: COLOURS[2] }] : []),
    ],
  };
  const base = { animation: false as const, maintainAspectRatio: false, plugins: { tooltip, legend: { labels: { color: '#a1a1aa', boxWidth: 12 } } } };
  return (
    <section className="kv-charts" data-testid="summary-charts">
      <article className="kv-card">
        <h3>{t('summary.chart_flow')}</h3>
        <div className="kv-chart">
          <Chart width="100%" height="100%" type="bar" data={stacked} options={{ ...base, scales: { x: { stacked: true }, y: { stacked: true, ...moneyAxis } } }} />
        </div>
        <p>
          {t('summary.net_flow')}: <strong>{money(report.totalSum)}</strong>
        </p>
      </article>
      <article className="kv-card">
        <h3>{t('summary.chart_structure')}</h3>
        <div className="kv-rings">
          <div className="kv-ring">
            <div className="kv-chart">
              <Chart width="100%" height="100%" type="doughnut" data={ring(ringShares(parts.income), 0)} options={base} />
            </div>
            <p>
              {t('summary.total_incomes')}: <strong>{money(report.totalIncoming)}</strong>
            </p>
          </div>
          <div className="kv-ring">
            <div className="kv-chart">
              <Chart width="100%" height="100%" type="doughnut" data={ring(ringShares(parts.expense), 3)} options={base} />
            </div>
            <p>
              {t('summary.total_expenses')}: <strong>{money(report.totalOutgoing)}</strong>
            </p>
          </div>
        </div>
      </article>
      <article className="kv-card">
        <h3>{t('summary.chart_taxes')}</h3>
        <div className="kv-chart">
          <Chart width="100%" height="100%" type="bar" data={taxData} options={{ ...base, scales: { y: moneyAxis } }} />
        </div>
        <p>
          {t('summary.total_sum')}: {money(bars.reduce((s, b) => s + b.sum, 0))} · {t('summary.total_tax')}: {money(report.totalTax)} · {t('summary.total_discount')}:{' '}
          {money(report.totalDiscount)}
        </p>
      </article>
    </section>
  );
}
