// The transaction tabs of a charge point's screen: its running transactions with the service's
// figures (live power, energy and battery level from the meter values, force stop) and its
// history from the service's transaction list, a page at a time.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CsmsChargePoint, CsmsTransaction, CsmsTransactionStats } from '@/api/records';
import { failureText } from '@/app/toast';
import { formatEnergy, formatPower } from '@/features/ev/chargePointModel';
import { useStationStore } from '@/features/ev/stores';
import { HISTORY_LIMIT, meterOf, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { formatDateTime, formatFixed } from '@/lib/format';
import { usePoll } from '@/lib/poll';

const ACTIVE_REFRESH_MS = 15000;
const HISTORY_PAGE = 15;

const dateTime = (text: string | null | undefined) => formatDateTime(text);

/** Energy of a transaction: as the service counted it, else the meter's difference. */
export function transactionEnergyWh(tx: CsmsTransaction): number {
  if (typeof tx.energy_consumed_wh === 'number') return tx.energy_consumed_wh;
  const end = tx.meter_stop ?? tx.last_meter_value;
  return typeof end === 'number' ? Math.max(0, end - tx.meter_start) : 0;
}

/** Minutes from the start to the stop (or to `now` while running), or null when unreadable. */
export function transactionMinutes(tx: CsmsTransaction, now: number): number | null {
  const from = Date.parse(tx.started_at);
  const to = tx.stopped_at ? Date.parse(tx.stopped_at) : now;
  if (!Number.isFinite(from) || !Number.isFinite(to) || to < from) return null;
  return Math.floor((to - from) / 60000);
}

/** This charge point's transactions among the service's, by its id or its identity. */
export const transactionsOf = (list: CsmsTransaction[], point: Pick<CsmsChargePoint, 'id' | 'identity'>) =>
  list.filter((tx) => tx.charge_point_id === point.id || tx.charge_point_id === point.identity);

export function EvTransactionsTab({ point }: { point: CsmsChargePoint }) {
  const { t } = useTranslation();
  const meters = useCsmsStationsStore((s) => s.meterValues);
  const [active, setActive] = useState<CsmsTransaction[]>([]);
  const [stats, setStats] = useState<CsmsTransactionStats | null>(null);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const id = point.identity;
  const load = useCallback(async () => {
    const [list, figures] = await Promise.allSettled([useStationStore.getState().activeTransactions(id), useStationStore.getState().transactionStats(id)]);
    if (list.status === 'fulfilled') setActive(list.value ?? []);
    else console.error('[EV station] active transactions failed:', list.reason);
    if (figures.status === 'fulfilled') setStats(figures.value);
    else console.error('[EV station] transaction figures failed:', figures.reason);
  }, [id]);
  usePoll(load, ACTIVE_REFRESH_MS);
  const forceStop = async (tx: CsmsTransaction) => {
    setBusy(true);
    try {
      const answer = await useStationStore.getState().forceStop(tx.id);
      setOutcome({ ok: answer.status.toLowerCase() === 'accepted', text: `TX #${tx.id}: ${answer.status}` });
    } catch (e) {
      setOutcome({ ok: false, text: failureText(e) });
    } finally {
      setBusy(false);
    }
    await load();
  };
  return (
    <div data-testid="ev-transactions-tab">
      <div className="kv-page-tools">
        <Button type="button" icon="pi pi-refresh" label={t('ev_stations.refresh')} onClick={() => void load()} data-testid="ev-transactions-refresh" />
      </div>
      {stats && (
        <div className="kv-grid-4" data-testid="ev-transaction-stats">
          <div className="kv-card">
            {t('ev_stations.stats_total')}: <strong>{stats.total}</strong>
          </div>
          <div className="kv-card">
            {t('ev_stations.stats_active')}: <strong>{stats.active}</strong>
          </div>
          <div className="kv-card">
            {t('ev_stations.stats_completed')}: <strong>{stats.completed}</strong>
          </div>
          <div className="kv-card">
            {t('ev_stations.stats_energy')}: <strong>{`${formatFixed(stats.total_energy_kwh, 1)} kWh`}</strong>
          </div>
        </div>
      )}
      {outcome && (
        <div className={outcome.ok ? 'kv-tone-success' : 'kv-tone-danger'} data-testid="ev-command-outcome" data-ok={outcome.ok}>
          {outcome.text}
        </div>
      )}
      {active.length === 0 ? (
        <div className="kv-empty">{t('ev_stations.no_active')}</div>
      ) : (
        active.map((tx) => {
          // The live readings of its connector, while the events bring them; else the service's last ones.
          const live = meterOf(meters, point, tx.connector_id);
          const power = live?.power_w ?? tx.current_power_w;
          const energy = live?.energy_consumed_wh ?? transactionEnergyWh(tx);
          const soc = live?.soc ?? tx.current_soc;
          return (
            <div className="kv-card" key={tx.id} data-testid="ev-active-transaction" data-transaction={tx.id}>
              <div className="kv-card-head">
                <strong>TX #{tx.id}</strong>
                <span className="kv-badge">{t('ev_stations.connector', { id: tx.connector_id })}</span>
                <span className="kv-badge">{tx.id_tag}</span>
                <span className="kv-muted">{dateTime(tx.started_at)}</span>
              </div>
              <div data-testid="ev-transaction-live">
                ⚡ {formatPower(power)} · 🔋 {formatEnergy(energy)}
                {typeof soc === 'number' && ` · ${Math.round(soc)}%`}
              </div>
              <Button
                type="button"
                severity="danger"
                outlined
                disabled={busy}
                label={t('ev_stations.force_stop')}
                onClick={() => void forceStop(tx)}
                data-testid="ev-force-stop"
              />
            </div>
          );
        })
      )}
    </div>
  );
}

export function EvHistoryTab({ point }: { point: CsmsChargePoint }) {
  const { t } = useTranslation();
  const all = useCsmsStationsStore((s) => s.transactions);
  const [page, setPage] = useState(1);
  useEffect(() => {
    void useCsmsStationsStore.getState().loadTransactions(1, HISTORY_LIMIT);
  }, []);
  const rows = transactionsOf(all, point);
  const pages = Math.max(1, Math.ceil(rows.length / HISTORY_PAGE));
  const shown = Math.min(page, pages);
  const now = Date.now();
  const duration = (tx: CsmsTransaction) => {
    const minutes = transactionMinutes(tx, now);
    if (minutes === null) return '—';
    const h = Math.floor(minutes / 60);
    return h > 0 ? t('ev_stations.duration_hm', { h, m: String(minutes % 60).padStart(2, '0') }) : t('ev_stations.duration_m', { m: minutes });
  };
  if (rows.length === 0)
    return (
      <div className="kv-empty" data-testid="ev-history-tab">
        {t('ev_stations.no_history')}
      </div>
    );
  return (
    <div data-testid="ev-history-tab">
      <table className="kv-table">
        <thead>
          <tr>
            {['col_id', 'col_connector', 'col_id_tag', 'col_status', 'col_energy', 'col_started', 'col_duration'].map((k) => (
              <th key={k}>{t(`ev_stations.${k}`)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.slice((shown - 1) * HISTORY_PAGE, shown * HISTORY_PAGE).map((tx) => (
            <tr key={tx.id} data-testid="ev-history-row" data-transaction={tx.id}>
              <td>#{tx.id}</td>
              <td>#{tx.connector_id}</td>
              <td>{tx.id_tag}</td>
              <td>
                <span className="kv-badge">{tx.status}</span>
              </td>
              <td>{formatEnergy(transactionEnergyWh(tx))}</td>
              <td>{dateTime(tx.started_at)}</td>
              <td>{duration(tx)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="kv-page-tools">
        <Button type="button" icon="pi pi-angle-left" text disabled={shown <= 1} onClick={() => setPage(shown - 1)} data-testid="ev-history-prev" />
        <span data-testid="ev-history-page">{`${shown} / ${pages}`}</span>
        <Button type="button" icon="pi pi-angle-right" text disabled={shown >= pages} onClick={() => setPage(shown + 1)} data-testid="ev-history-next" />
      </div>
    </div>
  );
}
