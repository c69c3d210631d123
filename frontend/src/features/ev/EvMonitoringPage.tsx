// Heartbeat monitoring of the charging service's charge points: the four counts and one row a
// charge point, loaded on opening, every 15 s while open, and on "Обновить".
import { useCallback, useEffect, useState } from 'react';
import { csmsSessionsApi, type CsmsHeartbeatInfo, type CsmsMonitoringStats } from '@/features/ev/csmsSessionsApi';
import { EvTable, EvTile, NotConnected, useCsmsConnected } from '@/features/ev/evListParts';

const REFRESH_MS = 15_000;
const STALE_AFTER_S = 120;

export function heartbeatState(h: CsmsHeartbeatInfo): 'Неактивен' | 'Онлайн' | 'Офлайн' {
  if (!h.is_connected) return 'Офлайн';
  return (h.seconds_since_heartbeat ?? 0) > STALE_AFTER_S ? 'Неактивен' : 'Онлайн';
}

export function sinceText(s: number | null | undefined): string {
  if (s === null || s === undefined) return '—';
  if (s < 60) return `${s} сек`;
  if (s < 3600) return `${Math.floor(s / 60)} мин ${s % 60} сек`;
  return `${Math.floor(s / 3600)} ч ${Math.floor((s % 3600) / 60)} мин`;
}

const when = (t: string | null | undefined) => (t ? new Date(t).toLocaleString('ru-RU') : '—');

export function EvMonitoringPage() {
  const connected = useCsmsConnected();
  const [stats, setStats] = useState<CsmsMonitoringStats | null>(null);
  const [beats, setBeats] = useState<CsmsHeartbeatInfo[] | null>(null);
  const load = useCallback(() => {
    csmsSessionsApi.monitoringStats().then(setStats).catch((e: unknown) => console.error('Failed to load monitoring stats:', e));
    csmsSessionsApi.heartbeats().then(setBeats).catch((e: unknown) => console.error('Failed to load heartbeats:', e));
  }, []);
  useEffect(() => {
    if (!connected) return undefined;
    load();
    const h = window.setInterval(load, REFRESH_MS);
    return () => window.clearInterval(h);
  }, [connected, load]);
  if (connected === false) return <NotConnected />;
  return (
    <div className="kv-ev-page" data-testid="ev-monitoring">
      <h2>Мониторинг</h2>
      <button type="button" onClick={load}>
        Обновить
      </button>
      {stats && (
        <div className="kv-ev-tiles" data-testid="ev-monitoring-stats">
          <EvTile label="Всего" value={stats.total} />
          <EvTile label="Онлайн" value={stats.online} />
          <EvTile label="Офлайн" value={stats.offline} tone={stats.offline > 0 ? 'danger' : undefined} />
          <EvTile label="Неактивен" value={stats.stale} tone={stats.stale > 0 ? 'warn' : undefined} />
        </div>
      )}
      {beats && (
        <EvTable
          testId="ev-heartbeats"
          empty="Нет данных"
          head={['Станция', 'Статус', 'Статус станции', 'Последний пульс', 'Последний раз в сети', 'Время с пульса']}
          rows={beats.map((h) => [h.charge_point_id, heartbeatState(h), h.status, when(h.last_heartbeat), when(h.last_seen), sinceText(h.seconds_since_heartbeat)])}
        />
      )}
    </div>
  );
}
