// The EV overview: the connection, the charge-point figures and three tiles that
// open the station list, the transactions and the monitoring. It reads the live charge-point
// store, so the figures follow the service's events between the reloads every 10 s.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { PageHeader } from '@/components/PageHeader';
import { dashboardFigures, type DashboardFigures } from '@/features/ev/evDashboard';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { paths } from '@/shell/paths';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { usePoll } from '@/lib/poll';

const REFRESH_MS = 10000;

function Figure({ label, value, hint, testId }: { label: string; value: number; hint: string; testId: string }) {
  return (
    <div className="kv-card" data-testid={testId}>
      <small>{label}</small>
      <strong data-testid={`${testId}-value`}>{value}</strong>
      <small className="kv-muted">{hint}</small>
    </div>
  );
}

function Tile({ title, onOpen, testId, children }: { title: string; onOpen: () => void; testId: string; children: ReactNode }) {
  return (
    <button type="button" className="kv-card kv-ev-dash-tile" onClick={onOpen} data-testid={testId}>
      <strong>{title}</strong>
      {children}
    </button>
  );
}

function Tiles({ f }: { f: DashboardFigures }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const d = (key: string, options?: Record<string, unknown>) => t(`ev_lists.dashboard.${key}`, options);
  return (
    <div className="kv-grid-3" data-testid="ev-dashboard-tiles">
      <Tile title={d('stations_tile')} onOpen={() => navigate(paths.evStations())} testId="ev-dashboard-stations">
        <div>
          {f.badges.map((b) => (
            <span key={b.identity} className={`kv-badge ${b.online ? 'kv-tone-success' : 'kv-tone-danger'}`} data-online={b.online}>
              {b.identity}
            </span>
          ))}
          {f.more > 0 && <span className="kv-badge kv-tone-neutral">{`+${f.more}`}</span>}
        </div>
      </Tile>
      <Tile title={d('charging_tile')} onOpen={() => navigate(paths.evTransactions())} testId="ev-dashboard-charging">
        {f.charging > 0 ? (
          <span>
            <strong>{f.charging}</strong> {d('charging_now')}
          </span>
        ) : (
          <span className="kv-muted">{d('no_charging')}</span>
        )}
      </Tile>
      <Tile title={d('alerts_tile')} onOpen={() => navigate(paths.evMonitoring())} testId="ev-dashboard-alerts">
        {f.alert.kind === 'ok' ? (
          <span className="kv-tone-success">{d('all_ok')}</span>
        ) : (
          <span className={f.alert.kind === 'faulted' ? 'kv-tone-danger' : 'kv-warning'} data-alert={f.alert.kind}>
            <strong>{f.alert.count}</strong> {d(f.alert.kind === 'faulted' ? 'faulted_connectors' : 'offline_stations')}
          </span>
        )}
      </Tile>
    </div>
  );
}

export function EvDashboardPage() {
  const { t } = useTranslation();
  const points = useCsmsStationsStore((s) => s.chargePoints);
  const loading = useCsmsStationsStore((s) => s.loading);
  const error = useCsmsStationsStore((s) => s.error);
  const status = useCsmsStationsStore((s) => s.connectionStatus);
  const sessionConnected = useCsmsModeStore((s) => s.connected);
  const sessionUrl = useCsmsModeStore((s) => s.csmsUrl);
  const sessionUser = useCsmsModeStore((s) => s.user?.username);
  const [checked, setChecked] = useState(false);
  const connected = status.connected || sessionConnected;

  const refresh = useCallback(async () => {
    const store = useCsmsStationsStore.getState();
    await store.refreshStatus();
    setChecked(true);
    // A failure is kept in the store and shown below.
    await store.loadChargePoints().catch(() => undefined);
  }, []);

  useEffect(() => followCsmsEvents(), []);
  usePoll(refresh, REFRESH_MS);

  const d = (key: string, options?: Record<string, unknown>) => t(`ev_lists.dashboard.${key}`, options);
  const f = dashboardFigures(points);
  return (
    <div className="kv-page" data-testid="ev-dashboard">
      <PageHeader title={d('title')} showAddButton={false} showFilters={false} showSearch={false} />
      <p className="kv-muted">{d('subtitle')}</p>
      <div className="kv-card" data-testid="ev-dashboard-connection">
        <strong>{d('connection')}</strong>
        <div className="kv-card-field">
          {d('status')}
          <span className={`kv-badge ${connected ? 'kv-tone-success' : 'kv-tone-danger'}`} data-testid="ev-dashboard-status">
            {connected ? d('connected') : d('disconnected')}
          </span>
        </div>
        <div className="kv-card-field">
          {d('server_url')} <span data-testid="ev-dashboard-url">{sessionUrl || '—'}</span>
        </div>
        <div className="kv-card-field">
          {d('server_version')} <span>{status.server_version || '—'}</span>
        </div>
        <div className="kv-card-field">
          {d('user')} <span>{sessionUser || '—'}</span>
        </div>
      </div>
      {/* Without a connection the notice below says why the list could not be read. */}
      {connected && error && (
        <div className="kv-warning" data-testid="ev-dashboard-error">
          {t('ev_stations.load_error')}: {error}
        </div>
      )}
      {checked && !connected && !loading && (
        <div className="kv-empty" data-testid="ev-dashboard-not-connected">
          <h3>{d('not_connected')}</h3>
          <p>{d('check_settings')}</p>
        </div>
      )}
      {connected && (
        <div className="kv-grid-4" data-testid="ev-dashboard-figures">
          <Figure label={d('stations')} value={f.total} hint={d('registered')} testId="ev-dashboard-total" />
          <Figure label={d('online')} value={f.online} hint={d('of_stations', { count: f.total })} testId="ev-dashboard-online" />
          <Figure label={d('offline')} value={f.offline} hint={d('no_connected')} testId="ev-dashboard-offline" />
          <Figure label={d('charging')} value={f.charging} hint={d('active_sessions')} testId="ev-dashboard-charging-count" />
        </div>
      )}
      {connected && loading && points.length === 0 && (
        <div className="kv-grid-3" data-testid="ev-dashboard-loading">
          {Array.from({ length: 3 }, (_, i) => (
            <div key={i} className="kv-card kv-skeleton" />
          ))}
        </div>
      )}
      {connected && !loading && points.length === 0 && !error && (
        <div className="kv-empty" data-testid="ev-dashboard-empty">
          <h3>{t('ev_stations.empty')}</h3>
          <p>{t('ev_stations.empty_hint')}</p>
        </div>
      )}
      {connected && points.length > 0 && <Tiles f={f} />}
    </div>
  );
}
