// The charging service's analytics for a period: the summary, revenue and energy by period, the
// peak hours and the stations' totals. Loaded on opening and on every change of the period;
// revenue, energy and the hours are drawn as bars beside their tables.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { CsmsAnalyticsSummary, CsmsEnergyData, CsmsPeakHoursData, CsmsRevenueData, CsmsStationUptime } from '@/api/records';
import { EvBarChart } from '@/features/ev/EvBarChart';
import { type BarSeries, busiestHours, energySeries, energyTotalKwh, hourLabel, peakHourSeries, revenueSeries, revenueTotal } from '@/features/ev/evAnalytics';
import { EvTable, EvTile, kwh } from '@/features/ev/evListParts';
import { useEvAnalyticsStore } from '@/features/ev/stores';
import { formatMoney, formatMoneyIn, formatNumber } from '@/lib/format';

export const ANALYTICS_PERIODS = [
  { key: 'period_day', days: 1, granularity: 'hour' },
  { key: 'period_week', days: 7, granularity: 'day' },
  { key: 'period_month', days: 30, granularity: 'day' },
  { key: 'period_year', days: 365, granularity: 'month' },
] as const;

function keep<T>(load: Promise<T>, set: (v: T) => void, what: string) {
  load.then(set).catch((e: unknown) => console.error(`Failed to load ${what}:`, e));
}

/** A section: its head, the bars (left out when there is nothing to draw) and its table. */
function BarBlock({ title, chartId, label, series, children }: { title: string; chartId: string; label: string; series: BarSeries | null; children: ReactNode }) {
  return (
    <section>
      <h3>{title}</h3>
      {series && series.values.length > 0 && <EvBarChart testId={chartId} label={label} series={series} />}
      {children}
    </section>
  );
}

export function EvAnalyticsPage() {
  const { t } = useTranslation();
  const [period, setPeriod] = useState(1);
  const [summary, setSummary] = useState<CsmsAnalyticsSummary | null>(null);
  const [revenue, setRevenue] = useState<CsmsRevenueData | null>(null);
  const [energy, setEnergy] = useState<CsmsEnergyData | null>(null);
  const [peaks, setPeaks] = useState<CsmsPeakHoursData | null>(null);
  const [uptime, setUptime] = useState<CsmsStationUptime[] | null>(null);
  useEffect(() => {
    const { days, granularity } = ANALYTICS_PERIODS[period];
    const analytics = useEvAnalyticsStore.getState();
    keep(analytics.summary(), setSummary, 'analytics summary');
    keep(analytics.revenue(granularity, days), setRevenue, 'revenue');
    keep(analytics.energy(granularity, days), setEnergy, 'energy');
    keep(analytics.peakHours(days), setPeaks, 'peak hours');
    keep(analytics.stationUptime(), (d) => setUptime(d.stations), 'station uptime');
  }, [period]);
  const revenueBars = useMemo(() => (revenue ? revenueSeries(revenue) : null), [revenue]);
  const energyBars = useMemo(() => (energy ? energySeries(energy) : null), [energy]);
  const hourBars = useMemo(() => (peaks ? peakHourSeries(peaks) : null), [peaks]);
  const a = (key: string) => t(`ev_lists.analytics.${key}`);
  const kwhText = (value: string) => t('ev_lists.energy_kwh', { value });
  const empty = a('empty');
  return (
    <div className="kv-ev-page" data-testid="ev-analytics">
      <h2>{a('title')}</h2>
      <div className="kv-ev-filters" role="group">
        {ANALYTICS_PERIODS.map((p, i) => (
          <button key={p.key} type="button" aria-pressed={i === period} onClick={() => setPeriod(i)}>
            {a(p.key)}
          </button>
        ))}
      </div>
      {summary && (
        <div className="kv-ev-tiles" data-testid="ev-summary">
          <EvTile label={a('stations_online')} value={`${formatNumber(summary.stations_online)} / ${formatNumber(summary.total_stations)}`} />
          <EvTile label={a('transactions_today')} value={formatNumber(summary.transactions_today)} />
          <EvTile label={a('revenue_today')} value={formatMoneyIn(summary.revenue_today, summary.currency, 2)} />
          <EvTile label={a('energy_today')} value={kwhText(kwh(summary.energy_today_wh, 1))} />
        </div>
      )}
      {revenue && revenueBars && (
        <BarBlock title={`${a('revenue')} — ${a('total')}: ${revenueTotal(revenue)}`} chartId="ev-revenue-chart" label={a('col_revenue')} series={revenueBars}>
          <EvTable
            testId="ev-revenue"
            empty={empty}
            head={[a('col_period'), a('col_revenue'), a('col_transactions')]}
            rows={revenue.buckets.map((b, i) => [revenueBars.labels[i], formatMoney(revenueBars.values[i], 2), formatNumber(b.transaction_count)])}
          />
        </BarBlock>
      )}
      {energy && energyBars && (
        <BarBlock title={`${a('energy')} — ${a('total')}: ${kwhText(energyTotalKwh(energy))}`} chartId="ev-energy-chart" label={a('col_energy')} series={energyBars}>
          <EvTable
            testId="ev-energy"
            empty={empty}
            head={[a('col_period'), a('col_energy'), a('col_transactions')]}
            rows={energy.buckets.map((b, i) => [energyBars.labels[i], kwh(b.energy_wh, 1), formatNumber(b.transaction_count)])}
          />
        </BarBlock>
      )}
      {peaks && hourBars && (
        <BarBlock title={a('peaks')} chartId="ev-peaks-chart" label={a('col_transactions')} series={peaks.hours.length > 0 ? hourBars : null}>
          <EvTable
            testId="ev-peaks"
            empty={empty}
            head={[a('col_hour'), a('col_transactions'), a('col_energy')]}
            rows={busiestHours(peaks).map((h) => [hourLabel(h.hour), formatNumber(h.transaction_count), kwh(h.energy_wh, 1)])}
          />
        </BarBlock>
      )}
      {uptime && (
        <section>
          <h3>{a('uptime')}</h3>
          <EvTable
            testId="ev-uptime"
            empty={empty}
            head={[a('col_station'), a('col_total_energy'), a('col_status')]}
            rows={uptime.map((s) => [s.charge_point_id, kwhText(kwh(s.total_energy_wh)), s.is_connected ? s.status : a('offline')])}
          />
        </section>
      )}
    </div>
  );
}
