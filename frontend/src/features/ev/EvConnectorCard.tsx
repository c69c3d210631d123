// One connector of a charge point's screen: its status badge and status line, the live readings
// while it charges, its price, the start of a charge, unlocking and availability.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CsmsChargePoint, CsmsConnector, CsmsTransaction } from '@/api/records';
import { translate } from '@/i18n';
import { ConnectorStatusBadge } from '@/features/ev/EvStationCard';
import { transactionEnergyWh, transactionsOf } from '@/features/ev/EvStationTransactions';
import { formatEnergy, formatPower, fromHundredths } from '@/features/ev/chargePointModel';
import { useStationStore } from '@/features/ev/stores';
import { meterKey, meterOf, useCsmsStationsStore, type MeterValue } from '@/features/ev/csmsStationsStore';
import { canStartOnConnector } from '@/features/ev/evRemoteStart';
import { formatDateTime, formatMoneyIn } from '@/lib/format';

/** The line under a connector's head for its status, with the sign before it (none for the others). */
const STATUS_LINES: Record<string, { sign: string; key: string; tone: string }> = {
  available: { sign: '✓ ', key: 'ready', tone: 'kv-tone-success' },
  preparing: { sign: '⏳ ', key: 'line_preparing', tone: 'kv-tone-warning' },
  finishing: { sign: '⏳ ', key: 'line_finishing', tone: 'kv-tone-warning' },
  unavailable: { sign: '', key: 'line_unavailable', tone: 'kv-muted' },
  faulted: { sign: '⚠ ', key: 'line_faulted', tone: 'kv-tone-danger' },
};

/** Charging and both suspended states hold a running session: its readings are shown. */
export const inSession = (status: string) => ['charging', 'suspendedev', 'suspendedevse'].includes(status.toLowerCase());

/** A connector's running transaction: the service's record, only its id when just the start event
 *  told it, or nothing known yet (a charge whose start the till did not hear). */
export type RunningTransaction = Partial<CsmsTransaction>;

const ENDED = ['completed', 'stopped', 'finished'];

/** The transaction running on a charge point's connector, from the service's list and the start
 *  events heard; a connector in a session always runs one, known or not; none while the connector
 *  reads free or switched off. */
export function runningTransaction(
  list: CsmsTransaction[],
  sessions: Record<string, number>,
  point: Pick<CsmsChargePoint, 'id' | 'identity'>,
  connector: Pick<CsmsConnector, 'connector_id' | 'status'>,
): RunningTransaction | null {
  if (['available', 'unavailable'].includes(connector.status.toLowerCase())) return null;
  const heard = sessions[meterKey(point.id, connector.connector_id)] ?? sessions[meterKey(point.identity, connector.connector_id)];
  const open = transactionsOf(list, point)
    .filter((tx) => tx.connector_id === connector.connector_id && !tx.stopped_at && !ENDED.includes(tx.status.toLowerCase()))
    .sort((a, b) => b.id - a.id);
  const known = (heard === undefined ? open[0] : open.find((tx) => tx.id === heard)) ?? null;
  if (known) return known;
  if (heard !== undefined) return { id: heard };
  return inSession(connector.status) ? {} : null;
}

/** What a stop asks to end: the running transaction, or the connector itself when its id is unknown. */
export const stopTarget = (connector: Pick<CsmsConnector, 'connector_id'>, transaction: RunningTransaction | null) =>
  transaction?.id ?? connector.connector_id;

/** A charge's running time as the card shows it ("1 ч 2 мин 3 с", "2 мин 3 с", "3 с"). */
export function chargingTime(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return translate('ev_stations.clock_hms', { h, m, s });
  if (m > 0) return translate('ev_stations.clock_ms', { m, s });
  return translate('ev_stations.clock_s', { s });
}

/** The time now, refreshed every second while `ticking`. */
function useNow(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!ticking) return undefined;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [ticking]);
  return now;
}

/** The running transaction's block: its id, running time, readings, battery bar, start and stop. */
function TransactionBlock({
  transaction,
  live,
  status,
  busy,
  onStop,
}: {
  transaction: RunningTransaction;
  live: MeterValue | null;
  status: string;
  busy: boolean;
  onStop: () => void;
}) {
  const { t } = useTranslation();
  const now = useNow(inSession(status));
  const started = transaction.started_at ? Date.parse(transaction.started_at) : NaN;
  const energy =
    live?.energy_consumed_wh ??
    (typeof transaction.meter_start === 'number' ? transactionEnergyWh(transaction as CsmsTransaction) : transaction.energy_consumed_wh);
  const power = live?.power_w ?? transaction.current_power_w;
  const soc = live?.soc ?? transaction.current_soc;
  const row = (label: string, value: string, testId: string) => (
    <div>
      <span className="kv-muted">{label}: </span>
      <span data-testid={testId}>{value}</span>
    </div>
  );
  return (
    <div data-testid="ev-connector-transaction" data-transaction={transaction.id ?? ''}>
      {row(t('ev_stations.tx_title'), `#${transaction.id ?? '—'}`, 'ev-connector-tx-id')}
      {row(t('ev_stations.tx_elapsed'), Number.isNaN(started) ? '—' : chargingTime((now - started) / 1000), 'ev-connector-tx-elapsed')}
      {row(t('ev_stations.tx_energy'), typeof energy === 'number' ? formatEnergy(energy) : '—', 'ev-connector-tx-energy')}
      {row(t('ev_stations.tx_power'), typeof power === 'number' ? formatPower(power) : '—', 'ev-connector-tx-power')}
      {row(t('ev_stations.tx_battery'), typeof soc === 'number' ? `${Math.round(soc)}%` : '—', 'ev-connector-tx-soc')}
      {typeof soc === 'number' && <progress max={100} value={Math.min(100, Math.max(0, soc))} data-testid="ev-connector-tx-bar" />}
      {row(t('ev_stations.tx_started'), Number.isNaN(started) ? '—' : formatDateTime(started), 'ev-connector-tx-started')}
      {inSession(status) && (
        <Button
          type="button"
          severity="danger"
          icon="pi pi-stop"
          label={t('ev_stations.stop')}
          disabled={busy}
          data-testid="ev-connector-stop"
          onClick={onStop}
        />
      )}
    </div>
  );
}

export function EvConnectorCard({
  point,
  connector,
  transaction = null,
  busy,
  onStart,
  onStop,
  onChanged,
}: {
  point: CsmsChargePoint;
  connector: CsmsConnector;
  /** The connector's running transaction, when it has one. */
  transaction?: RunningTransaction | null;
  busy: boolean;
  onStart: (connectorId: number) => void;
  /** Asks to stop the charge: the transaction's id, or the connector's when it has none. */
  onStop: (transactionId: number) => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const status = connector.status;
  const meters = useCsmsStationsStore((s) => s.meterValues);
  const live = inSession(status) ? meterOf(meters, point, connector.connector_id) : null;
  const line = STATUS_LINES[status.toLowerCase()];
  const charging = status.toLowerCase() === 'charging';
  const act = async (run: () => Promise<unknown>) => {
    try {
      await run();
    } catch (e) {
      console.error('[EV station] connector command failed:', e);
    }
    onChanged();
  };
  return (
    <div className="kv-card" data-testid="ev-connector-card" data-connector={connector.connector_id} data-status={status}>
      <div className="kv-card-head">
        <strong>
          {charging && <i className="pi pi-bolt" aria-hidden="true" />} {connector.connector_id}
        </strong>
        <span>{t('ev_stations.connector', { id: connector.connector_id })}</span>
        <ConnectorStatusBadge status={status} errorCode={connector.error_code} />
        {canStartOnConnector(point, connector) && (
          <Button
            type="button"
            icon="pi pi-play"
            label={t('ev_stations.start')}
            disabled={busy}
            data-testid="ev-connector-start"
            onClick={() => onStart(connector.connector_id)}
          />
        )}
      </div>
      {point.is_online ? (
        <>
          {transaction && (
            <TransactionBlock
              transaction={transaction}
              live={live}
              status={status}
              busy={busy}
              onStop={() => onStop(stopTarget(connector, transaction))}
            />
          )}
          {live && !transaction && (
            <div data-testid="ev-connector-live">
              ⚡ {formatPower(live.power_w)} · 🔋 {formatEnergy(live.energy_consumed_wh)}
              {typeof live.soc === 'number' && ` · ${Math.round(live.soc)}%`}
            </div>
          )}
          {line && !transaction && (
            <div className={line.tone} data-testid="ev-connector-line">
              {line.sign}
              {t(`ev_stations.${line.key}`)}
            </div>
          )}
          {(connector.price_per_kwh ?? 0) > 0 && (
            <div>
              {formatMoneyIn(fromHundredths(connector.price_per_kwh), connector.currency, 2)}/{t('ev_stations.per_kwh')}
            </div>
          )}
          {connector.error_code && connector.error_code !== 'NoError' && (
            <div className="kv-tone-danger" data-testid="ev-connector-error">
              {connector.error_code}
              {connector.error_info ? ` — ${connector.error_info}` : ''}
            </div>
          )}
          <div className="kv-form-buttons">
            {!charging && (
              <Button
                type="button"
                outlined
                label={t('ev_stations.unlock')}
                data-testid="ev-connector-unlock"
                onClick={() => void act(() => useStationStore.getState().unlockConnector(point.identity, connector.connector_id))}
              />
            )}
            {(status === 'Available' || status === 'Unavailable') && !transaction && (
              <Button
                type="button"
                outlined
                label={status === 'Available' ? t('ev_stations.make_unavailable') : t('ev_stations.make_available')}
                data-testid="ev-connector-availability"
                onClick={() =>
                  void act(() =>
                    useStationStore.getState().changeAvailability(
                      point.identity,
                      connector.connector_id,
                      status === 'Available' ? 'Inoperative' : 'Operative',
                    ),
                  )
                }
              />
            )}
          </div>
        </>
      ) : (
        <div className="kv-muted" data-testid="ev-connector-line">
          {t('ev_stations.station_offline')}
        </div>
      )}
    </div>
  );
}
