// Heartbeat monitoring of the charging service's charge points: the four counts and one row a
// charge point, loaded on opening, every 15 s while open, and on the refresh button.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { translate } from '@/i18n';
import { formatShortDateTime } from '@/lib/format';
import type { CsmsHeartbeatInfo, CsmsMonitoringStats } from '@/api/records';
import { EvTable, EvTile, NotConnected, useCsmsConnected } from '@/features/ev/evListParts';
import { useEvMonitoringStore } from '@/features/ev/stores';
import { usePoll } from '@/lib/poll';

const REFRESH_MS = 15_000;
const STALE_AFTER_S = 120;

/** The row's state: its text is "ev_lists.monitoring.<state>". */
export function heartbeatState(h: CsmsHeartbeatInfo): 'stale' | 'online' | 'offline' {
  if (!h.is_connected) return 'offline';
  return (h.seconds_since_heartbeat ?? 0) > STALE_AFTER_S ? 'stale' : 'online';
}

export function sinceText(s: number | null | undefined): string {
  if (s === null || s === undefined) return '—';
  if (s < 60) return translate('ev_lists.monitoring.since_s', { s });
  if (s < 3600) return translate('ev_lists.monitoring.since_ms', { m: Math.floor(s / 60), s: s % 60 });
  return translate('ev_lists.monitoring.since_hm', { h: Math.floor(s / 3600), m: Math.floor((s % 3600) / 60) });
}

export function EvMonitoringPage() {
  const { t } = useTranslation();
  const connected = useCsmsConnected();
  const [stats, setStats] = useState<CsmsMonitoringStats | null>(null);
  const [beats, setBeats] = useState<CsmsHeartbeatInfo[] | null>(null);
  const load = useCallback(() => {
    const monitoring = useEvMonitoringStore.getState();
    return Promise.allSettled([
      monitoring.monitoringStats().then(setStats).catch((e: unknown) => console.error('Failed to load monitoring stats:', e)),
      monitoring.heartbeats().then(setBeats).catch((e: unknown) => console.error('Failed to load heartbeats:', e)),
    ]);
  }, []);
  usePoll(load, REFRESH_MS, { enabled: Boolean(connected) });
  if (connected === false) return <NotConnected />;
  const m = (key: string) => t(`ev_lists.monitoring.${key}`);
  return (
    <div className="kv-ev-page" data-testid="ev-monitoring">
      <h2>{m('title')}</h2>
      <button type="button" onClick={() => void load()}>
        {t('ev_lists.refresh')}
      </button>
      {stats && (
        <div className="kv-ev-tiles" data-testid="ev-monitoring-stats">
          <EvTile label={m('total')} value={stats.total} />
          <EvTile label={m('online')} value={stats.online} />
          <EvTile label={m('offline')} value={stats.offline} tone={stats.offline > 0 ? 'danger' : undefined} />
          <EvTile label={m('stale')} value={stats.stale} tone={stats.stale > 0 ? 'warn' : undefined} />
        </div>
      )}
      {beats && (
        <section>
          <h3>{m('heartbeats')}</h3>
          <p className="kv-muted">{m('heartbeats_hint')}</p>
          <EvTable
            testId="ev-heartbeats"
            empty={m('empty')}
            head={['col_station', 'col_state', 'col_status', 'col_last_heartbeat', 'col_last_seen', 'col_since'].map(m)}
            rows={beats.map((h) => [
              h.charge_point_id,
              m(heartbeatState(h)),
              h.status,
              formatShortDateTime(h.last_heartbeat),
              formatShortDateTime(h.last_seen),
              sinceText(h.seconds_since_heartbeat),
            ])}
          />
        </section>
      )}
    </div>
  );
}
