// The charging service's transactions, a page at a time, with the page's figures and filters.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText, showErrorToast } from '@/app/toast';
import { csmsSessionsApi, type CsmsTransaction } from '@/features/ev/csmsSessionsApi';
import { EvTable, EvTile, NotConnected, dash, kwh, useCsmsConnected } from '@/features/ev/evListParts';

const FULL_PAGE = 25;
const isActive = (s: string) => ['active', 'charging'].includes(s.toLowerCase());
const isDone = (s: string) => ['completed', 'finished'].includes(s.toLowerCase());

function duration(t: CsmsTransaction): string {
  if (!t.stopped_at) return '—';
  const ms = Date.parse(t.stopped_at) - Date.parse(t.started_at);
  if (!Number.isFinite(ms) || ms < 0) return '—';
  const m = Math.floor(ms / 60000);
  return m >= 60 ? `${Math.floor(m / 60)} ч ${m % 60} мин` : `${m} мин`;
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
    csmsSessionsApi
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
  return (
    <div className="kv-ev-page" data-testid="ev-transactions">
      <h2>Транзакции EV</h2>
      <div className="kv-ev-tiles">
        <EvTile label="Всего транзакций" value={rows.length} />
        <EvTile label="Активных сейчас" value={rows.filter((r) => isActive(r.status)).length} />
        <EvTile label="Завершено" value={rows.filter((r) => isDone(r.status)).length} />
        <EvTile label="Всего энергии" value={`${kwh(rows.reduce((s, r) => s + Number(r.energy_consumed_wh ?? 0), 0))} кВт·ч`} />
      </div>
      <div className="kv-ev-filters">
        <input placeholder="Поиск транзакций" value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label={t('ev_lists.status')} value={status} onChange={(e) => setStatus(e.target.value)}>
          <option value="">Все статусы</option>
          <option value="active">Активные</option>
          <option value="completed">Завершённые</option>
          <option value="faulted">С ошибкой</option>
        </select>
        <select aria-label={t('ev_lists.charge_point')} value={station} onChange={(e) => setStation(e.target.value)}>
          <option value="">Все станции</option>
          {stations.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
      </div>
      <EvTable
        testId="ev-transactions-table"
        empty="Транзакции отсутствуют"
        head={['#', 'Станция', 'Коннектор', 'ID тег', 'Статус', 'Энергия (кВт·ч)', 'Мощность (кВт)', 'Начало', 'Конец', 'Время', 'Причина остановки']}
        rows={shown.map((r) => [
          r.id,
          r.charge_point_id,
          r.connector_id,
          r.id_tag,
          r.status,
          kwh(r.energy_consumed_wh),
          isActive(r.status) && (r.current_power_w !== null && r.current_power_w !== undefined) ? (r.current_power_w / 1000).toFixed(1) : '—',
          new Date(r.started_at).toLocaleString('ru-RU'),
          r.stopped_at ? new Date(r.stopped_at).toLocaleString('ru-RU') : '—',
          duration(r),
          dash(r.stop_reason),
        ])}
      />
      <div className="kv-ev-paging">
        <button type="button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
          {t('ev_lists.previous')}
        </button>
        <span>
          Страница {page} · {shown.length} строк
        </span>
        <button type="button" disabled={rows.length < FULL_PAGE} onClick={() => setPage(page + 1)}>
          {t('ev_lists.next')}
        </button>
      </div>
    </div>
  );
}
