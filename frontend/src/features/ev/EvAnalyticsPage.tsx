// The charging service's analytics for a period: the summary, revenue and energy by period, the
// peak hours and the stations' totals. Loaded on opening and on every change of the period.
import { useEffect, useState } from 'react';
import {
  csmsSessionsApi, type CsmsAnalyticsSummary, type CsmsEnergyData, type CsmsPeakHoursData, type CsmsRevenueData, type CsmsStationUptime,
} from '@/features/ev/csmsSessionsApi';
import { EvTable, EvTile, kwh } from '@/features/ev/evListParts';

export const ANALYTICS_PERIODS = [
  { label: 'День', days: 1, granularity: 'hour' },
  { label: 'Неделя', days: 7, granularity: 'day' },
  { label: 'Месяц', days: 30, granularity: 'day' },
  { label: 'Год', days: 365, granularity: 'month' },
] as const;

function keep<T>(load: Promise<T>, set: (v: T) => void, what: string) {
  load.then(set).catch((e: unknown) => console.error(`Failed to load ${what}:`, e));
}

export function EvAnalyticsPage() {
  const [period, setPeriod] = useState(1);
  const [summary, setSummary] = useState<CsmsAnalyticsSummary | null>(null);
  const [revenue, setRevenue] = useState<CsmsRevenueData | null>(null);
  const [energy, setEnergy] = useState<CsmsEnergyData | null>(null);
  const [peaks, setPeaks] = useState<CsmsPeakHoursData | null>(null);
  const [uptime, setUptime] = useState<CsmsStationUptime[] | null>(null);
  useEffect(() => {
    const { days, granularity } = ANALYTICS_PERIODS[period];
    keep(csmsSessionsApi.summary(), setSummary, 'analytics summary');
    keep(csmsSessionsApi.revenue(granularity, days), setRevenue, 'revenue');
    keep(csmsSessionsApi.energy(granularity, days), setEnergy, 'energy');
    keep(csmsSessionsApi.peakHours(days), setPeaks, 'peak hours');
    keep(csmsSessionsApi.stationUptime(), (d) => setUptime(d.stations), 'station uptime');
  }, [period]);
  const busiest = peaks ? [...peaks.hours].sort((a, b) => b.transaction_count - a.transaction_count).slice(0, 10) : [];
  return (
    <div className="kv-ev-page" data-testid="ev-analytics">
      <h2>Аналитика</h2>
      <div className="kv-ev-filters" role="group">
        {ANALYTICS_PERIODS.map((p, i) => (
          <button key={p.label} type="button" aria-pressed={i === period} onClick={() => setPeriod(i)}>
            {p.label}
          </button>
        ))}
      </div>
      {summary && (
        <div className="kv-ev-tiles" data-testid="ev-summary">
          <EvTile label="Станций онлайн" value={`${summary.stations_online} / ${summary.total_stations}`} />
          <EvTile label="Транзакций за сегодня" value={summary.transactions_today} />
          <EvTile label="Выручка за сегодня" value={`${summary.revenue_today} ${summary.currency}`} />
          <EvTile label="Энергия за сегодня" value={`${kwh(summary.energy_today_wh, 1)} кВт·ч`} />
        </div>
      )}
      {revenue && (
        <section>
          <h3>
            Разбивка по выручке — Итого: {revenue.total_revenue} {revenue.currency}
          </h3>
          <EvTable testId="ev-revenue" empty="Нет данных" head={['Период', 'Выручка', 'Транзакции']} rows={revenue.buckets.map((b) => [b.period, b.revenue ?? 0, b.transaction_count])} />
        </section>
      )}
      {energy && (
        <section>
          <h3>Разбивка по энергии — Итого: {kwh(energy.total_energy_wh, 1)} кВт·ч</h3>
          <EvTable testId="ev-energy" empty="Нет данных" head={['Период', 'Энергия (кВт·ч)', 'Транзакции']} rows={energy.buckets.map((b) => [b.period, kwh(b.energy_wh, 1), b.transaction_count])} />
        </section>
      )}
      {peaks && (
        <section>
          <h3>Пиковые часы</h3>
          <EvTable
            testId="ev-peaks"
            empty="Нет данных"
            head={['часов', 'Транзакции', 'Энергия (кВт·ч)']}
            rows={busiest.map((h) => [`${String(h.hour).padStart(2, '0')}:00`, h.transaction_count, kwh(h.energy_wh, 1)])}
          />
        </section>
      )}
      {uptime && (
        <section>
          <h3>Время работы станции</h3>
          <EvTable
            testId="ev-uptime"
            empty="Нет данных"
            head={['Станция', 'Общая энергия', 'Статус']}
            rows={uptime.map((s) => [s.charge_point_id, `${kwh(s.total_energy_wh)} кВт·ч`, s.is_connected ? s.status : 'Offline'])}
          />
        </section>
      )}
    </div>
  );
}
