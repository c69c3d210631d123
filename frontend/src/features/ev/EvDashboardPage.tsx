// The EV overview: the service's summary figures and the monitoring counts at a glance.
import { useEffect, useState } from 'react';
import { csmsSessionsApi, type CsmsAnalyticsSummary, type CsmsMonitoringStats } from '@/features/ev/csmsSessionsApi';
import { EvTile, NotConnected, kwh, useCsmsConnected } from '@/features/ev/evListParts';

export function EvDashboardPage() {
  const connected = useCsmsConnected();
  const [summary, setSummary] = useState<CsmsAnalyticsSummary | null>(null);
  const [stats, setStats] = useState<CsmsMonitoringStats | null>(null);
  useEffect(() => {
    if (!connected) return;
    csmsSessionsApi.summary().then(setSummary).catch((e: unknown) => console.error('Failed to load analytics summary:', e));
    csmsSessionsApi.monitoringStats().then(setStats).catch((e: unknown) => console.error('Failed to load monitoring stats:', e));
  }, [connected]);
  if (connected === false) return <NotConnected />;
  return (
    <div className="kv-ev-page" data-testid="ev-dashboard">
      <h2>Обзор EV</h2>
      <div className="kv-ev-tiles">
        {stats && <EvTile label="Станций онлайн" value={`${stats.online} / ${stats.total}`} />}
        {summary && <EvTile label="Активных зарядок" value={summary.active_transactions} />}
        {summary && <EvTile label="Транзакций за сегодня" value={summary.transactions_today} />}
        {summary && <EvTile label="Выручка за сегодня" value={`${summary.revenue_today} ${summary.currency}`} />}
        {summary && <EvTile label="Энергия за сегодня" value={`${kwh(summary.energy_today_wh, 1)} кВт·ч`} />}
      </div>
    </div>
  );
}
