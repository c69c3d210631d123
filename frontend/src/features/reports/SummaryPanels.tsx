// The summary's status strip (the open shift, the pumps) and its comparison with an earlier period.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ShiftEntity } from '@/api/records';
import { useSummaryStore } from '@/features/reports/store';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import type { Period } from '@/features/reports/period/periodModel';
import { periodTotals } from '@/features/reports/movementStore';
import { comparisonRows, previousPeriod, yearBackPeriod, type ComparisonRow } from '@/features/reports/summaryModel';
import { money2, signed } from '@/features/reports/reportFormat';

type Compare = 'none' | 'previous' | 'year';

export function StatusStrip() {
  const { t } = useTranslation();
  const [shift, setShift] = useState<ShiftEntity | null>(null);
  const dispensers = useDispenserStore((s) => s.dispensers);
  useEffect(() => {
    useSummaryStore.getState().getCurrentShift().then(setShift).catch(() => setShift(null));
    if (useDispenserStore.getState().dispensers.length === 0) void useDispenserStore.getState().loadDispensers().catch(() => undefined);
  }, []);
  const open = shift && !shift.d_close;
  const minutes = open ? Math.floor((Date.now() - new Date(shift.d_open).getTime()) / 60000) : 0;
  const active = dispensers.filter((d) => d.state === 'Active').length;
  const nozzles = dispensers.reduce((s, d) => s + (d.nozzles?.length ?? 0), 0);
  return (
    <div className="kv-status-strip" data-testid="status-strip">
      <span>
        {t('summary.current_shift')}: <strong>{open ? `${t('summary.shift_open')} ${t('summary.duration', { h: Math.floor(minutes / 60), m: minutes % 60 })}` : t('summary.no')}</strong>
      </span>
      <span>
        {t('summary.operator')}: <strong>{open ? shift.user_open?.full_name || shift.user_open?.username || '—' : '—'}</strong>
      </span>
      <span>
        {t('summary.dispensers')}: <strong>{active}/{dispensers.length} {active === dispensers.length ? 'OK' : '!'}</strong>
      </span>
      <span>
        {t('summary.nozzles')}: <strong>{nozzles}</strong>
      </span>
    </div>
  );
}

export function Comparison({ period }: { period: Period | null }) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<Compare>('none');
  const [rows, setRows] = useState<ComparisonRow[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setRows(null);
    setError(null);
    if (mode === 'none' || !period) return;
    let live = true;
    const other = mode === 'previous' ? previousPeriod(period) : yearBackPeriod(period);
    Promise.all([periodTotals({ d_move: [other.from, other.to] }), periodTotals({ d_move: [period.from, period.to] })])
      .then(([a, b]) => live && setRows(comparisonRows(a, b)))
      .catch((e: unknown) => live && setError(e instanceof Error && e.message ? e.message : t('summary.compare_failed')));
    return () => {
      live = false;
    };
  }, [mode, period, t]);
  const cell = (v: number) => signed(v, money2(v));
  return (
    <section className="kv-card" data-testid="comparison">
      <label className="kv-inline">
        <span>{t('summary.compare')}</span>
        <select aria-label={t('summary.compare')} value={mode} onChange={(e) => setMode(e.target.value as Compare)}>
          <option value="none">{t('summary.compare_none')}</option>
          <option value="previous">{t('summary.compare_previous')}</option>
          <option value="year">{t('summary.compare_year')}</option>
        </select>
      </label>
      {error && <p className="kv-negative">{error}</p>}
      {rows && (
        <div className="kv-table-scroll">
          <table className="kv-table kv-report-table">
            <caption>{t('summary.comparison')}</caption>
            <thead>
              <tr>
                <th>{t('summary.metric')}</th>
                <th>{t(mode === 'previous' ? 'summary.previous_period' : 'summary.year_ago')}</th>
                <th>{t('summary.chosen_period')}</th>
                <th>{t('summary.difference')}</th>
                <th>%</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.label}>
                  <td>{t(r.label)}</td>
                  <td className="kv-num">{money2(r.first)}</td>
                  <td className="kv-num">{money2(r.second)}</td>
                  <td className="kv-num">{cell(r.diff)}</td>
                  <td className="kv-num">{r.percent === null ? '—' : `${signed(r.percent, money2(r.percent))}%`}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
