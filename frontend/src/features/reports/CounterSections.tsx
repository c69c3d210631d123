// The counters report's two sections: one card per tank with its counters and database totals,
// and the nozzle table with the difference of each nozzle.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CounterRow, TankSummary } from '@/features/reports/counterModel';
import { clock } from '@/features/reports/reportFormat';
import { amount, litres, dbLitres, Diff, volumeUnitKey } from '@/features/reports/counterCells';

/** The tanks' cards; "more" opens a tank's panel. `filtered` tells which empty text to show. */
export function TankCards({ tanks, filtered, onOpen }: { tanks: TankSummary[]; filtered: boolean; onOpen: (tankName: string) => void }) {
  const { t } = useTranslation();
  return (
    <section data-testid="tank-summary">
      <h2>{t('fuel_movements.tank_summary')}</h2>
      <p className="kv-muted">{t('fuel_movements.tank_summary_hint')}</p>
      {tanks.length === 0 ? (
        <p className="kv-muted">{t(filtered ? 'fuel_movements.no_tanks_filtered' : 'fuel_movements.no_tanks')}</p>
      ) : (
        <div className="kv-cards">
          {tanks.map((s) => (
            <article key={s.tankName} className="kv-card" data-testid={`tank-${s.tankName}`}>
              <header className="kv-report-line">
                <h3>{s.tankName}</h3>
                <span className="kv-badge">{t('fuel_movements.nozzles_count', { count: s.rows.length })}</span>
              </header>
              <p>
                {t('fuel_movements.by_shift_counters')}: {litres(s.shiftVolume)} {t(volumeUnitKey(s.energy))} · {amount(s.shiftAmount)}
              </p>
              <p>
                {t('fuel_movements.total_counters')}: {litres(s.totalVolume)} {t(volumeUnitKey(s.energy))} · {amount(s.totalAmount)}
              </p>
              <p>
                {t('fuel_movements.period_db')}: {dbLitres(s.fo_volume)} {t(volumeUnitKey(s.energy))} · {amount(s.fo_amount)}
              </p>
              <p className="kv-muted">
                {t('fuel_movements.last_update')}: {s.lastUpdated ? clock(s.lastUpdated) : '—'}
              </p>
              <Button type="button" size="small" text label={t('fuel_movements.more')} onClick={() => onOpen(s.tankName)} />
            </article>
          ))}
        </div>
      )}
    </section>
  );
}

/** One row a nozzle; a row opens the nozzle's pours. */
export function CounterTable({ shown, filtered, onOpen }: { shown: CounterRow[]; filtered: boolean; onOpen: (row: CounterRow) => void }) {
  const { t } = useTranslation();
  return (
    <section>
      <h2>{t('fuel_movements.nozzle_table')}</h2>
      <p className="kv-muted">{t('fuel_movements.nozzle_table_hint', { length: shown.length })}</p>
      {shown.length === 0 ? (
        <p className="kv-muted">{t(filtered ? 'fuel_movements.no_data_filtered' : 'fuel_movements.no_rows')}</p>
      ) : (
        <div className="kv-table-scroll">
          <table className="kv-table kv-report-table" data-testid="counter-table">
            <thead>
              <tr>
                {['dispenser', 'hose', 'tank', 'shift_figures', 'totals', 'calc_totals', 'discrepancy', 'last_update'].map((k) => (
                  <th key={k}>{t(`fuel_movements.${k}`)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map((r) => (
                <tr key={r.nozzleId} className="kv-clickable" data-testid={`counter-${r.nozzleId}`} onClick={() => onOpen(r)}>
                  <td>{r.dispenserName}</td>
                  <td>@:{r.address}</td>
                  <td>{r.tankName}</td>
                  <td className="kv-num">
                    {litres(r.shiftVolume)} {t(volumeUnitKey(r.energy))} / {amount(r.shiftAmount)}
                  </td>
                  <td className="kv-num">
                    {litres(r.totalVolume)} {t(volumeUnitKey(r.energy))} / {amount(r.totalAmount)}
                  </td>
                  <td className="kv-num">
                    {dbLitres(r.fo_volume)} {t(volumeUnitKey(r.energy))} / {amount(r.fo_amount)}
                  </td>
                  <td className="kv-num" data-testid="counter-diff">
                    <Diff r={r} />
                  </td>
                  <td>{clock(r.lastUpdated)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
