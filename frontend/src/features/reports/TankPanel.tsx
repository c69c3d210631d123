// A tank's side panel: its nozzles' shift and total counters, and the pours the database holds.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Sidebar } from 'primereact/sidebar';
import '@/kit-theme/kit-overlay.css';
import type { FuelingOrderDetailRow } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { useFuelCountersStore } from '@/features/reports/store';
import type { Period } from '@/features/reports/period/periodModel';
import { knownSum, type CounterRow, type TankSummary } from '@/features/reports/counterModel';
import { dayTime, withMillis } from '@/features/reports/reportFormat';
import { amount, litres, wholeHistory } from '@/features/reports/counterCells';
import { formatFixed } from '@/lib/format';

export function TankPanel({ tank, period, onClose }: { tank: TankSummary; period: Period | null; onClose: () => void }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'shift' | 'total' | 'db'>('shift');
  const [rows, setRows] = useState<FuelingOrderDetailRow[]>([]);
  const [page, setPage] = useState(1);
  const [count, setCount] = useState(0);
  const seq = useRef(0);
  const tankId = tank.rows[0]?.tankId ?? null;
  useEffect(() => {
    if (tab !== 'db') return;
    const mine = ++seq.current;
    const p = period ?? wholeHistory();
    useFuelCountersStore.getState()
      .getFuelingOrdersDetailPaged({ date_from: withMillis(p.from) ?? '', date_to: withMillis(p.to) ?? '', page, rows: 50, sort_dir: 'desc', tank_id: tankId, nozzle_id: null })
      .then((reply) => {
        if (mine !== seq.current) return;
        setRows(reply?.items ?? []);
        setCount(reply?.count ?? 0);
      })
      .catch((e: unknown) => mine === seq.current && showErrorToast(e instanceof Error ? e.message : String(e)));
  }, [tab, page, period, tankId]);
  const counters = (volume: (r: CounterRow) => number | null, money: (r: CounterRow) => number | null) => (
    <div className="kv-table-scroll">
      <table className="kv-table kv-report-table">
        <thead>
          <tr>
            <th>{t('fuel_movements.dispenser')}</th>
            <th>{t('fuel_movements.nozzle')}</th>
            <th>{t('fuel_movements.volume')}</th>
            <th>{t('fuel_movements.amount')}</th>
          </tr>
        </thead>
        <tbody>
          {tank.rows.map((r) => (
            <tr key={r.nozzleId}>
              <td>{r.dispenserName}</td>
              <td>{r.address}</td>
              <td className="kv-num">{litres(volume(r))}</td>
              <td className="kv-num">{amount(money(r))}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <td colSpan={2}>{t('report.total')}</td>
            <td className="kv-num">{litres(knownSum(tank.rows.map(volume)))}</td>
            <td className="kv-num">{amount(knownSum(tank.rows.map(money)))}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
  return (
    <Sidebar visible position="right" onHide={onClose} className="kv-lines-panel">
      <div data-testid="tank-panel">
        <h2>{tank.tankName}</h2>
        <p className="kv-muted">{period ? `${dayTime(period.from)} — ${dayTime(period.to)}` : '—'}</p>
        <div className="kv-segmented" role="tablist">
          {(['shift', 'total', 'db'] as const).map((k) => (
            <Button key={k} type="button" size="small" role="tab" aria-selected={tab === k} outlined={tab !== k} label={t(`fuel_movements.tab_${k}`)} onClick={() => setTab(k)} />
          ))}
        </div>
        {tank.rows.length === 0 ? (
          <p className="kv-muted">{t('fuel_movements.no_nozzles')}</p>
        ) : tab === 'shift' ? (
          counters((r) => r.shiftVolume, (r) => r.shiftAmount)
        ) : tab === 'total' ? (
          counters((r) => r.totalVolume, (r) => r.totalAmount)
        ) : rows.length === 0 ? (
          <p className="kv-muted">{t('fuel_movements.no_transactions')}</p>
        ) : (
          <>
            <div className="kv-table-scroll">
              <table className="kv-table kv-report-table">
                <thead>
                  <tr>
                    <th>{t('fuel_movements.time')}</th>
                    <th>{t('fuel_movements.dispenser')}</th>
                    <th>{t('fuel_movements.nozzle')}</th>
                    <th>{t('movements.client_name')}</th>
                    <th>{t('fuel_movements.volume')}</th>
                    <th>{t('fuel_movements.amount')}</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((r) => (
                    <tr key={r.id}>
                      <td>{dayTime(r.d_move)}</td>
                      <td>{r.dispenser_name || '—'}</td>
                      <td>{r.nozzle_address ?? '—'}</td>
                      <td>
                        {r.client_name || '—'} {r.is_contract && <span className="kv-badge">{t('fuel_movements.contract')}</span>}
                      </td>
                      <td className="kv-num">{formatFixed(r.volume, 2)}</td>
                      <td className="kv-num">{amount(Number(r.amount))}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <div className="kv-pager">
              <Button type="button" text icon="pi pi-angle-left" aria-label={t('product_movement.previous_page')} disabled={page <= 1} onClick={() => setPage(page - 1)} />
              <span>
                {page} / {Math.max(1, Math.ceil(count / 50))}
              </span>
              <Button type="button" text icon="pi pi-angle-right" aria-label={t('product_movement.next_page')} disabled={page * 50 >= count} onClick={() => setPage(page + 1)} />
            </div>
          </>
        )}
      </div>
    </Sidebar>
  );
}
