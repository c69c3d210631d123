// The date filter of the report dialogs: by shift (its opening to its closing, or now) or by a
// range of days (the first day's start to the last day's end); switching clears the other.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ShiftEntity } from '@/api/records';
import { ShiftPicker } from '@/features/reports/ui/ShiftPicker';
import { daysRange, shiftRange, type Period } from '@/features/reports/period/periodModel';

export interface DateFilterValue {
  mode: 'shift' | 'range';
  shift: ShiftEntity | null;
  /** "yyyy-MM-dd" local days. */
  first: string;
  last: string;
}

export const EMPTY_DATE_FILTER: DateFilterValue = { mode: 'shift', shift: null, first: '', last: '' };

/** The range the filter gives, or null while it gives none. */
export function dateFilterRange(v: DateFilterValue): Period | null {
  if (v.mode === 'shift') return v.shift ? shiftRange(v.shift) : null;
  if (!v.first || !v.last) return null;
  const a = new Date(`${v.first}T00:00:00`);
  const b = new Date(`${v.last}T00:00:00`);
  return a <= b ? daysRange(a, b) : daysRange(b, a);
}

export function ShiftOrRange({ value, onChange, heading }: { value: DateFilterValue; onChange: (v: DateFilterValue) => void; heading?: string }) {
  const { t } = useTranslation();
  const label = heading ?? t('report_period.date_filter');
  return (
    <fieldset className="kv-date-filter" aria-label={label}>
      <legend>{label}</legend>
      <span className="kv-segmented">
        <Button type="button" size="small" outlined={value.mode !== 'shift'} aria-pressed={value.mode === 'shift'} label={t('report_period.by_shift')} onClick={() => onChange({ ...EMPTY_DATE_FILTER, mode: 'shift' })} />
        <Button type="button" size="small" outlined={value.mode !== 'range'} aria-pressed={value.mode === 'range'} label={t('report_period.by_range')} onClick={() => onChange({ ...EMPTY_DATE_FILTER, mode: 'range' })} />
      </span>
      {value.mode === 'shift' ? (
        <ShiftPicker label={t('report_period.shift')} value={value.shift} onChange={(shift) => onChange({ ...value, shift })} />
      ) : (
        <div className="kv-field">
          <span>{t('report_period.day_range')}</span>
          <span className="kv-inline">
            <input type="date" aria-label={`${label} ${t('report_period.from')}`} title={t('report_period.choose_day_range')} value={value.first} onChange={(e) => onChange({ ...value, first: e.target.value })} />
            <input type="date" aria-label={`${label} ${t('report_period.to')}`} title={t('report_period.choose_day_range')} value={value.last} onChange={(e) => onChange({ ...value, last: e.target.value })} />
          </span>
        </div>
      )}
    </fieldset>
  );
}
