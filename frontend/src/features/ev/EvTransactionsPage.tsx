// The charging service's transactions, a page at a time, with the page's figures and filters.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText, showErrorToast } from '@/app/toast';
import type { CsmsTransaction } from '@/api/records';
import { EvTable, EvTile, NotConnected, dash, kwh, useCsmsConnected } from '@/features/ev/evListParts';
import { useEvTransactionsStore } from '@/features/ev/stores';
import { formatDateTime, formatDuration, formatFixed } from '@/lib/format';

const FULL_PAGE = 25;
const isActive = (s: string) => ['active', 'charging'].includes(s.toLowerCase());
const isDone = (s: string) => ['completed', 'finished'].includes(s.toLowerCase());
const isFaulted = (s: string) => ['faulted', 'error'].includes(s.toLowerCase());

/** The status badge's key under "ev_lists.transactions", or null to show the status as it comes. */
function statusKey(s: string): string | null {
  if (isActive(s)) return 'status_active';
  if (isDone(s)) return 'status_completed';
  return isFaulted(s) ? 'status_faulted' : null;
}

export function EvTransactionsPage() {
  const { t } = useTranslation();
  const connected = useCsmsConnected();
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<CsmsTransaction[]>([]);
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  const [station, setStation] = useState('');
  useEffect(() => {
    if (!connected) return;
    useEvTransactionsStore
      .getState()
      .transactions(page, null)
      .then((list) => setRows(list ?? []))
      .catch((e: unknown) => showErrorToast(failureText(e)));
  }, [connected, page]);
  const stations = useMemo(() => Array.from(new Set(rows.map((r) => r.charge_point_id))).sort(), [rows]);
  const shown = rows.filter((r) => {
    const q = search.toLowerCase();
    const hit = !q || r.id_tag.toLowerCase().includes(q) || r.charge_point_id.toLowerCase().includes(q) || String(r.id).includes(q);
    return hit && (!status || r.status.toLowerCase() === status) && (!station || r.charge_point_id === station);
  });
  if (connected === false) return <NotConnected />;
  const x = (key: string) => t(`ev_lists.transactions.${key}`);
  const statusLabel = (s: string) => {
    const key = statusKey(s);
    return key ? x(key) : s;
  };
  return (
    <div className="kv-ev-page" data-testid="ev-transactions">
      <h2>{x('title')}</h2>
      <div className="kv-ev-tiles">
        <EvTile label={x('total')} value={rows.length} />
        <EvTile label={x('active_now')} value={rows.filter((r) => isActive(r.status)).length} />
        <EvTile label={x('completed')} value={rows.filter((r) => isDone(r.status)).length} />
        <EvTile label={x('total_energy')} value={t('ev_lists.energy_kwh', { value: kwh(rows.reduce((s, r) => s + Number(r.energy_consumed_wh ?? 0), 0)) })} />
      </div>
      <h3>{x('list')}</h3>
      <p className="kv-muted">{x('list_hint')}</p>
      <div className="kv-ev-filters">
        <input placeholder={x('search')} value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label={t('ev_lists.status')} value={status} onChange={(e) => setStatus(e.target.value)}>
          <option value="">{x('all_statuses')}</option>
          <option value="active">{x('status_active')}</option>
          <option value="completed">{x('status_completed')}</option>
          <option value="faulted">{x('status_faulted')}</option>
        </select>
        <select aria-label={t('ev_lists.charge_point')} value={station} onChange={(e) => setStation(e.target.value)}>
          <option value="">{x('all_stations')}</option>
          {stations.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
      </div>
      <EvTable
        testId="ev-transactions-table"
        empty={x('empty')}
        head={['#', ...['col_station', 'col_connector', 'col_id_tag', 'col_status', 'col_energy', 'col_power', 'col_start', 'col_end', 'col_time', 'col_stop_reason'].map(x)]}
        rows={shown.map((r) => [
          r.id,
          r.charge_point_id,
          r.connector_id,
          r.id_tag,
          statusLabel(r.status),
          kwh(r.energy_consumed_wh),
          isActive(r.status) && (r.current_power_w !== null && r.current_power_w !== undefined) ? formatFixed(r.current_power_w / 1000, 1) : '—',
          formatDateTime(r.started_at),
          formatDateTime(r.stopped_at),
          r.stopped_at ? formatDuration(r.started_at, r.stopped_at) : '—',
          dash(r.stop_reason),
        ])}
      />
      <div className="kv-ev-paging">
        <button type="button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
          {t('ev_lists.previous')}
        </button>
        <span>{t('ev_lists.transactions.page_line', { page, count: shown.length })}</span>
        <button type="button" disabled={rows.length < FULL_PAGE} onClick={() => setPage(page + 1)}>
          {t('ev_lists.next')}
        </button>
      </div>
    </div>
  );
}
