// One charge point of the charging service: its header, state and connectors, the remote start
// with its outcome, and its tabs (transactions, history, prices, commands, configuration).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router-dom';
import { Button } from 'primereact/button';
import { failureText } from '@/app/toast';
import { realConnectors } from '@/features/ev/chargePointModel';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { useStationStore } from '@/features/ev/stores';
import { EvConnectorCard, inSession, runningTransaction } from '@/features/ev/EvConnectorCard';
import { EvRemoteStartDialog, type RemoteStartRequest } from '@/features/ev/EvRemoteStartDialog';
import { EvStationHeader } from '@/features/ev/EvStationHeader';
import { EvHistoryTab, EvTransactionsTab } from '@/features/ev/EvStationTransactions';
import { CommandsTab, OutcomeBox, type CommandOutcome } from '@/features/ev/EvStationTabs';
import { PricingTab } from '@/features/ev/EvPricingTab';
import { ConfigurationTab } from '@/features/ev/EvConfigurationTab';
import type { RemoteStartArgs } from '@/features/ev/evRemoteStart';
import { paths } from '@/shell/paths';
import { formatDateTime } from '@/lib/format';
import { usePoll } from '@/lib/poll';

const RECORD_REFRESH_MS = 10000;
/** After an accepted stop the charge point is read again this much later, once the station acted. */
const STOP_RELOAD_MS = 2000;
const TABS = ['transactions', 'history', 'pricing', 'commands', 'configuration'] as const;
type TabName = (typeof TABS)[number];

export function EvStationDetailPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { id = '' } = useParams();
  const selected = useCsmsStationsStore((s) => s.selectedChargePoint);
  const point = selected && (selected.id === id || selected.identity === id) ? selected : null;
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<TabName>('transactions');
  const [starting, setStarting] = useState<RemoteStartRequest | null>(null);
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<CommandOutcome | null>(null);
  const load = useCallback(async () => {
    try {
      await useCsmsStationsStore.getState().loadChargePoint(id);
      setError(null);
    } catch (e) {
      console.error('[EV station] reload failed:', e);
      setError(failureText(e));
    } finally {
      setLoading(false);
    }
  }, [id]);
  const transactions = useCsmsStationsStore((s) => s.transactions);
  const heard = useCsmsStationsStore((s) => s.sessions);
  useEffect(() => followCsmsEvents(), []);
  const firstLoad = useCallback(() => {
    setLoading(true);
    return load();
  }, [load]);
  usePoll(load, RECORD_REFRESH_MS, { first: firstLoad });
  // The service's transactions are read again whenever the set of connectors in a session changes,
  // so each card finds the record of the charge it shows.
  const charging = (selected?.connectors ?? [])
    .filter((c) => inSession(c.status))
    .map((c) => c.connector_id)
    .join(',');
  useEffect(() => {
    if (charging) void useCsmsStationsStore.getState().loadTransactions();
  }, [charging]);
  const [reloadAfterStop, setReloadAfterStop] = useState(0);
  useEffect(() => {
    if (!reloadAfterStop) return undefined;
    const timer = window.setTimeout(() => void load(), STOP_RELOAD_MS);
    return () => window.clearTimeout(timer);
  }, [reloadAfterStop, load]);

  if (!point) {
    if (loading) return <div className="kv-page kv-skeleton" data-testid="ev-station-page" />;
    return (
      <div className="kv-page kv-empty" data-testid="ev-station-page">
        <h3>{t('ev_stations.not_found')}</h3>
        {error && <p>{error}</p>}
        <Button type="button" label={t('ev_stations.back')} onClick={() => navigate(paths.evStations())} />
      </div>
    );
  }
  const connectors = realConnectors(point);
  const sessions = connectors.filter((c) => c.status.toLowerCase() === 'charging').length;
  const identity = point.identity;
  const remoteStart = async (args: RemoteStartArgs) => {
    setRunning(true);
    try {
      const answer = await useCsmsStationsStore.getState().remoteStart(identity, args);
      setOutcome({ ok: true, text: `${t('ev_stations.start_accepted')}: ${answer}` });
    } catch (e) {
      setOutcome({ ok: false, text: failureText(e) || t('ev_stations.start_failed') });
    } finally {
      setRunning(false);
    }
  };
  const remoteStop = async (transactionId: number) => {
    setRunning(true);
    try {
      const answer = await useStationStore.getState().remoteStop(identity, transactionId);
      setOutcome({ ok: true, text: `${t('ev_stations.stop_accepted')}: ${answer}` });
      setReloadAfterStop((n) => n + 1);
    } catch (e) {
      setOutcome({ ok: false, text: failureText(e) || t('ev_stations.stop_failed') });
    } finally {
      setRunning(false);
    }
  };
  return (
    <div className="kv-page" data-testid="ev-station-page">
      <EvStationHeader
        point={point}
        running={running}
        onBack={() => navigate(paths.evStations())}
        onReload={() => void load()}
        onStart={() => setStarting({ connectorId: null })}
      />
      <OutcomeBox outcome={outcome} testId="ev-start-outcome" />
      <div className="kv-muted" data-testid="ev-station-info" data-online={point.is_online}>
        {point.is_online ? t('ev_stations.status_online') : t('ev_stations.status_offline')} · {t('ev_stations.model')}: {point.model ?? '—'} ·
        OCPP: {point.ocpp_version ?? '—'} · Heartbeat: {formatDateTime(point.last_heartbeat)}
        {sessions > 0 && ` · ${sessions} ${t('ev_stations.active_sessions')}`}
        {point.serial_number && ` · S/N: ${point.serial_number}`}
        {point.firmware_version && ` · FW: ${point.firmware_version}`}
      </div>
      <h3>
        {t('ev_stations.connectors')} ({connectors.length})
      </h3>
      {connectors.length === 0 ? (
        <div className="kv-empty">
          <p>{t('ev_stations.no_connectors')}</p>
          <p className="kv-muted">{t('ev_stations.no_connectors_hint')}</p>
        </div>
      ) : (
        <div className="kv-grid-3">
          {connectors.map((c) => (
            <EvConnectorCard
              key={c.id}
              point={point}
              connector={c}
              transaction={runningTransaction(transactions, heard, point, c)}
              busy={running}
              onStart={(connectorId) => setStarting({ connectorId })}
              onStop={(transactionId) => void remoteStop(transactionId)}
              onChanged={() => void load()}
            />
          ))}
        </div>
      )}
      <div role="tablist" className="kv-tabs">
        {TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} data-testid={`ev-tab-${name}`} onClick={() => setTab(name)}>
            {t(`ev_stations.tab_${name}`)}
          </button>
        ))}
      </div>
      {tab === 'transactions' && <EvTransactionsTab point={point} />}
      {tab === 'history' && <EvHistoryTab point={point} />}
      {tab === 'pricing' && <PricingTab point={point} onChanged={() => void load()} />}
      {tab === 'commands' && <CommandsTab point={point} />}
      {tab === 'configuration' && <ConfigurationTab point={point} />}
      <EvRemoteStartDialog point={point} request={starting} onClose={() => setStarting(null)} onStart={(args) => void remoteStart(args)} />
    </div>
  );
}
