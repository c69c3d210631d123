// The counter figures as the fuel counters report shows them: amounts, litres and the difference
// between the pumps and the database.
import { useTranslation } from 'react-i18next';
import type { Period } from '@/features/reports/period/periodModel';
import type { CounterRow } from '@/features/reports/counterModel';
import { formatFixed, formatMoney } from '@/lib/format';

/** Amounts in the webview's own number format. */
export const amount = (v: number | null) => (v === null ? 'N/A' : formatMoney(Math.round(v)));
export const litres = (centilitres: number | null) => (centilitres === null ? 'N/A' : formatFixed(centilitres / 100, 2));
export const dbLitres = (v: number) => formatFixed(v, 2);
/** The catalogue key of a figure's unit: a charger's kWh, a pump's litres. */
export const volumeUnitKey = (energy: boolean) => (energy ? 'common.kwh' : 'common.liters');
const signed2 = (v: number) => `${v > 0 ? '+' : ''}${formatFixed(v, 2)}`;

/** All of the station's history when no period is chosen. */
export const wholeHistory = (): Period => ({ from: '2000-01-01T00:00:00.000Z', to: new Date().toISOString() });

export function Diff({ r }: { r: CounterRow }) {
  const { t } = useTranslation();
  if (r.volumeDiff === null) return <span className="kv-muted">{t('fuel_movements.no_data')}</span>;
  const text = signed2(r.volumeDiff);
  if (r.discrepancy === 'match') return <span className="kv-tone-green">{text}</span>;
  if (r.discrepancy === 'warning')
    return (
      <span className="kv-tone-amber">
        {text} <span className="kv-badge">{t('fuel_movements.check')}</span>
      </span>
    );
  return (
    <span className="kv-tone-red">
      {text} <span className="kv-badge kv-badge-bad">{t('fuel_movements.diverged')}</span>
    </span>
  );
}
