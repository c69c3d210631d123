// The EV overview: the service's summary figures and the monitoring counts at a glance.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { csmsSessionsApi, type CsmsAnalyticsSummary, type CsmsMonitoringStats } from '@/features/ev/csmsSessionsApi';
import { EvTile, NotConnected, kwh, useCsmsConnected } from '@/features/ev/evListParts';

export function EvDashboardPage() {
  const { t } = useTranslation();
  const connected = useCsmsConnected();
  const [summary, setSummary] = useState<CsmsAnalyticsSummary | null>(null);
  const [stats, setStats] = useState<CsmsMonitoringStats | null>(null);
  useEffect(() => {
    if (!connected) return;
    csmsSessionsApi.summary().then(setSummary).catch((e: unknown) => console.error('Failed to load analytics summary:', e));
    csmsSessionsApi.monitoringStats().then(setStats).catch((e: unknown) => console.error('Failed to load monitoring stats:', e));
  }, [connected]);
  if (connected === false) return <NotConnected />;
  const d = (key: string) => t(`ev_lists.dashboard.${key}`);
  return (
    <div className="kv-ev-page" data-testid="ev-dashboard">
      <h2>{d('title')}</h2>
      <div className="kv-ev-tiles">
        {stats && <EvTile label={d('stations_online')} value={`${stats.online} / ${stats.total}`} />}
        {summary && <EvTile label={d('active_charges')} value={summary.active_transactions} />}
        {summary && <EvTile label={d('transactions_today')} value={summary.transactions_today} />}
        {summary && <EvTile label={d('revenue_today')} value={`${summary.revenue_today} ${summary.currency}`} />}
        {summary && <EvTile label={d('energy_today')} value={t('ev_lists.energy_kwh', { value: kwh(summary.energy_today_wh, 1) })} />}
      </div>
    </div>
  );
}
