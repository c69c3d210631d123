// The period bar of a report: the named presets ("Все" first when the screen has "all"), the
// shift-or-day panel and the range picker.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import { ShiftPicker } from '@/features/reports/ui/ShiftPicker';
import { dayMonth, presetRange, rangeLabel, shortDay, type NamedPreset, type Period, type Preset } from '@/features/reports/period/periodModel';
import type { PeriodState } from '@/features/reports/period/usePeriod';

const NAMED: NamedPreset[] = ['today', 'week', 'month', 'year'];

/** A local date-time field's value ("yyyy-MM-ddTHH:mm") as an instant. */
function fromLocalInput(text: string): Date | null {
  if (!text) return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

function RangeDialog({ open, onClose, onRange }: { open: boolean; onClose: () => void; onRange: (p: Period) => void }) {
  const { t } = useTranslation();
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const take = (a: string, b: string) => {
    const start = fromLocalInput(a);
    const end = fromLocalInput(b);
    if (!start || !end) return;
    onRange(start <= end ? { from: start.toISOString(), to: end.toISOString() } : { from: end.toISOString(), to: start.toISOString() });
    onClose();
  };
  return (
    <Dialog visible={open} onHide={onClose} modal header={t('report_period.choose_dates')} className="kv-period-dialog">
      <label className="kv-field">
        <span>{t('report_period.from')}</span>
        <input type="datetime-local" aria-label={t('report_period.from')} value={from} onChange={(e) => { setFrom(e.target.value); take(e.target.value, to); }} />
      </label>
      <label className="kv-field">
        <span>{t('report_period.to')}</span>
        <input type="datetime-local" aria-label={t('report_period.to')} value={to} onChange={(e) => { setTo(e.target.value); take(from, e.target.value); }} />
      </label>
    </Dialog>
  );
}

function ShiftDialog({ open, onClose, state }: { open: boolean; onClose: () => void; state: PeriodState }) {
  const { t } = useTranslation();
  return (
    <Dialog visible={open} onHide={onClose} modal header={t('report_period.by_shift')} className="kv-period-dialog">
      <label className="kv-field">
        <span>{t('report_period.by_date')}</span>
        <input
          type="date"
          aria-label={t('report_period.by_date')}
          onChange={(e) => {
            if (!e.target.value) return;
            state.pickDay(new Date(`${e.target.value}T00:00:00`));
            onClose();
          }}
        />
      </label>
      <p className="kv-muted">{t('report_period.or_by_shift')}</p>
      <ShiftPicker
        value={state.shift}
        onChange={(s) => {
          state.chooseShift(s);
          if (!s) state.setPeriod(presetRange('today'));
          onClose();
        }}
      />
    </Dialog>
  );
}

/** A preset button that marks its preset and opens its dialog. */
function DialogButton({ preset, icon, label, testId, state, onOpen }: { preset: 'shift' | 'custom'; icon: string; label: string; testId: string; state: PeriodState; onOpen: () => void }) {
  return (
    <Button
      type="button"
      size="small"
      outlined={state.preset !== preset}
      aria-pressed={state.preset === preset}
      icon={icon}
      label={label}
      data-testid={testId}
      onClick={() => {
        state.choosePreset(preset);
        onOpen();
      }}
    />
  );
}

export function PeriodBar({ state, hideShift = false }: { state: PeriodState; hideShift?: boolean }) {
  const { t } = useTranslation();
  const [shiftOpen, setShiftOpen] = useState(false);
  const [rangeOpen, setRangeOpen] = useState(false);
  const pressed = (p: Preset) => (state.preset === p ? 'kv-period-active' : undefined);
  const shiftLabel = state.shift
    ? `${t('report_period.shift')} ${dayMonth(state.shift.d_open)}`
    : state.preset === 'shift' && state.pickedDay
      ? shortDay(state.pickedDay)
      : t('report_period.by_shift');
  const rangeText = state.preset === 'custom' && state.period ? rangeLabel(state.period) : t('report_period.range');
  return (
    <div className="kv-period-bar" role="group" aria-label={t('report_period.period')} data-testid="period-bar">
      {state.allowsAll && (
        <Button type="button" size="small" outlined={state.preset !== 'all'} className={pressed('all')} aria-pressed={state.preset === 'all'} label={t('report_period.all')} onClick={() => state.choosePreset('all')} />
      )}
      {NAMED.map((p) => (
        <Button key={p} type="button" size="small" outlined={state.preset !== p} className={pressed(p)} aria-pressed={state.preset === p} label={t(`report_period.${p}`)} onClick={() => state.choosePreset(p)} />
      ))}
      {!hideShift && <DialogButton preset="shift" icon="pi pi-clock" label={shiftLabel} testId="period-shift" state={state} onOpen={() => setShiftOpen(true)} />}
      <DialogButton preset="custom" icon="pi pi-calendar" label={rangeText} testId="period-range" state={state} onOpen={() => setRangeOpen(true)} />
      <ShiftDialog open={shiftOpen} onClose={() => setShiftOpen(false)} state={state} />
      <RangeDialog open={rangeOpen} onClose={() => setRangeOpen(false)} onRange={state.setPeriod} />
    </div>
  );
}
