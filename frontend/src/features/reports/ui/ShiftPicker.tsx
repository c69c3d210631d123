// The shift picker: the 50 most recently opened shifts, newest first, each titled with the
// opener and the opening day, with the opening and closing times under it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ShiftEntity } from '@/api/records';
import { useShiftReportStore } from '@/features/reports/store';
import { formatListDate } from '@/lib/format';

const openingDay = (s: ShiftEntity) => formatListDate(s.d_open).slice(0, 10);
const opener = (s: ShiftEntity) => s.user_open?.full_name || s.user_open?.username || '—';

export function shiftTitle(s: ShiftEntity): string {
  return `${opener(s)} - ${openingDay(s)}`;
}

/** The recent shifts, loaded once per mount. */
export function useRecentShifts(): ShiftEntity[] {
  const [shifts, setShifts] = useState<ShiftEntity[]>([]);
  useEffect(() => {
    let live = true;
    useShiftReportStore.getState()
      .getShifts({ first: 0, rows: 50, page: 1, sort_field: 'DOpen', sort_order: 'Desc', filters: {} })
      .then((reply) => live && setShifts(reply?.items ?? []))
      .catch((e: unknown) => console.error('[Reports] shifts', e));
    return () => {
      live = false;
    };
  }, []);
  return shifts;
}

export function ShiftPicker({ value, onChange, label }: { value: ShiftEntity | null; onChange: (s: ShiftEntity | null) => void; label?: string }) {
  const { t } = useTranslation();
  const shifts = useRecentShifts();
  const chosen = value?.id ?? '';
  const list = value && !shifts.some((s) => s.id === value.id) ? [value, ...shifts] : shifts;
  return (
    <label className="kv-field">
      <span>{label ?? t('report_period.choose_shift')}</span>
      <select aria-label={label ?? t('report_period.choose_shift')} value={chosen} onChange={(e) => onChange(list.find((s) => s.id === e.target.value) ?? null)}>
        <option value="">{t('report_period.choose_shift')}</option>
        {list.map((s) => (
          <option key={s.id} value={s.id ?? ''} title={`${formatListDate(s.d_open)} — ${s.d_close ? formatListDate(s.d_close) : t('report_period.open')}`}>
            {shiftTitle(s)} ({formatListDate(s.d_open).slice(11)} — {s.d_close ? formatListDate(s.d_close).slice(11) : t('report_period.open')})
          </option>
        ))}
      </select>
    </label>
  );
}
