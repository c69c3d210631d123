// The dispenser monitor: every fuel dispenser as a live row (for a second screen facing the
// forecourt). Its own stores load the dispensers and active orders and hear "HubEvent"; the
// operator's nozzle choices come from the main window as "dispenser-monitor:selection".
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Transport } from '@/app/transport';
import { transport } from '@/app/transport';
import { formatFixed } from '@/lib/format';
import { installSubscriptions } from '@/events/dispatch';
import { useSettingsStore } from '@/stores/settingsStore';
import { useDispenserStore, useOrderedDispensers } from '@/features/dispensers/dispenserStore';
import {
  NUMERIC_MONITOR_COLUMNS, monitorColumns, monitorRow, selectionMap, type MonitorColumn, type MonitorRow,
} from '@/features/dispensers/monitorModel';
import { useOrderStore } from '@/features/orders/orderStore';
import { useSalesEvents } from '@/features/sales/salesEvents';
import '@/features/dispensers/monitor.css';

export const SELECTION_EVENT = 'dispenser-monitor:selection';
export const REQUEST_SELECTION_EVENT = 'dispenser-monitor:request-selection';

/** Sends a window-to-window event through the shell (nothing happens where there is no shell). */
function emitToWindows(t: Transport, event: string, payload: unknown): void {
  void t.invoke('plugin:event|emit', { event, payload }).catch(() => undefined);
}

/** The main window: publishes its nozzle selection at start, on every change of the map, and on
 *  every request of a monitor window. */
export function publishSelection(t: Transport = transport()): () => void {
  let last = '';
  const send = (force: boolean) => {
    const map = selectionMap(useDispenserStore.getState().dispensers);
    const text = JSON.stringify(map);
    if (!force && text === last) return;
    last = text;
    emitToWindows(t, SELECTION_EVENT, map);
  };
  send(true);
  const off = useDispenserStore.subscribe(() => send(false));
  let stopListening: (() => void) | null = null;
  let gone = false;
  void t
    .listen(REQUEST_SELECTION_EVENT, () => send(true))
    .then((u) => (gone ? u() : (stopListening = u)))
    .catch(() => undefined);
  return () => {
    gone = true;
    off();
    stopListening?.();
  };
}

function useMainSelection(): Record<string, string | null> | undefined {
  const [selection, setSelection] = useState<Record<string, string | null> | undefined>(undefined);
  useEffect(() => {
    const t = transport();
    let stop: (() => void) | null = null;
    let gone = false;
    void t
      .listen<Record<string, string | null>>(SELECTION_EVENT, (e) => {
        if (e.payload && typeof e.payload === 'object') setSelection(e.payload);
      })
      .then((u) => {
        if (gone) return u();
        stop = u;
        emitToWindows(t, REQUEST_SELECTION_EVENT, null);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return selection;
}

function Cell({ column, row }: { column: MonitorColumn; row: MonitorRow }) {
  const { t } = useTranslation();
  const product = row.nozzle?.tank?.product;
  const dash = '—';
  switch (column) {
    case 'name':
      return (
        <span className={row.online ? undefined : 'kv-muted'}>
          <span className={row.online ? 'kv-mon-dot kv-mon-on' : 'kv-mon-dot'} title={t(row.online ? 'dispenser_monitoring.online' : 'dispenser_monitoring.offline')} />{' '}
          {row.dispenser.name}
        </span>
      );
    case 'status':
      return <span className={`kv-mon-pill kv-mon-${row.status}`}>{t(`dispenser_monitoring.status.${row.status}`)}</span>;
    case 'product':
      return <>{product?.short_name || product?.name || dash}</>;
    case 'price':
      return <>{product ? formatFixed(product.sale_price, 0) : dash}</>;
    case 'preset':
      return <>{row.dose ? (row.dose.type === 'Amount' ? `${formatFixed(row.dose.value, 0)} ${t('currency.sum')}` : `${formatFixed(row.dose.value, 2)} ${t('common.liters')}`) : dash}</>;
    case 'volume':
      return <strong data-testid="monitor-volume">{row.volume !== null ? formatFixed(row.volume, 2) : dash}</strong>;
    case 'amount':
      return <strong>{row.amount !== null ? formatFixed(row.amount, 0) : dash}</strong>;
    case 'discount':
      return row.discount > 0 ? <>−{formatFixed(row.discount, 0)}</> : row.discountNames.length ? <span title={row.discountNames.join(', ')}>{row.discountNames.join(', ')}</span> : <>{dash}</>;
    case 'progress':
      return row.progress !== null ? (
        <span>
          <progress max={1} value={row.progress} /> {Math.round(row.progress * 100)}%
        </span>
      ) : (
        <>{dash}</>
      );
  }
}

/** The monitor's table; `standalone` loads the stores and follows the events itself. */
export function MonitorGrid() {
  const { t } = useTranslation();
  useSalesEvents();
  const columns = monitorColumns(useSettingsStore((s) => s.data.monitoringColumns));
  const dispensers = useOrderedDispensers().filter((d) => d.dispenser_type !== 'EvCharger');
  const orders = useOrderStore((s) => s.activeOrders);
  const live = useDispenserStore((s) => s.liveFueling);
  const comm = useDispenserStore((s) => s.communicationStatus);
  const selection = useMainSelection();
  useEffect(() => {
    void useDispenserStore.getState().loadDispensers().catch(() => undefined);
    void useOrderStore.getState().loadActiveOrders().catch(() => undefined);
  }, []);
  if (dispensers.length === 0) return <p className="kv-muted">{t('control.no_dispensers')}</p>;
  const now = Date.now();
  return (
    <table className="kv-table kv-monitor-grid" data-testid="monitor-grid">
      <thead>
        <tr>
          {columns.map((c) => (
            <th key={c} style={NUMERIC_MONITOR_COLUMNS.has(c) ? { textAlign: 'right' } : undefined}>
              {t(`dispenser_monitoring.columns.${c}`)}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {dispensers.map((d) => {
          const row = monitorRow({ dispenser: d, orders, live: d.id ? live[d.id] : undefined, online: Boolean(d.id && comm[d.id]), selection, now });
          return (
            <tr key={d.id} style={row.online ? undefined : { opacity: 0.7 }} aria-label={d.name}>
              {columns.map((c) => (
                <td key={c} style={NUMERIC_MONITOR_COLUMNS.has(c) ? { textAlign: 'right' } : undefined}>
                  <Cell column={c} row={row} />
                </td>
              ))}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

/** A monitor window's event feed: only "HubEvent" (the main window subscribes to more). */
export function useMonitorSubscriptions(): void {
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void installSubscriptions(transport(), ['HubEvent'])
      .then((u) => (gone ? u() : (stop = u)))
      .catch(() => undefined);
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
}
