// The period picker of the integration tab: a button with the period and its day count, and a
// pop-over that picks days, weeks, months or years; one click sets a period, the next stretches it.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Calendar } from 'primereact/calendar';
import { OverlayPanel } from 'primereact/overlaypanel';
import { dottedDay, localDay, periodDays, type Period } from '@/features/settings/integrationModel';
import { candidatePeriod, overlaps, pickPeriod, type PickMode } from '@/features/settings/periodPick';

const MODES: PickMode[] = ['days', 'weeks', 'months', 'years'];

function dateOf(day: string): Date {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d);
}

export function IntegrationPeriodPicker({ period, onChange, disabled }: { period: Period; onChange: (p: Period) => void; disabled: boolean }) {
  const { t } = useTranslation();
  const panel = useRef<OverlayPanel>(null);
  const [mode, setMode] = useState<PickMode>('months');
  const [anchor, setAnchor] = useState<Period | null>(null);
  const latest = localDay(new Date());
  const latestYear = Number(latest.slice(0, 4));
  const [year, setYear] = useState(() => Number(period.from.slice(0, 4)));
  const shown = period.from === period.to ? dottedDay(period.from) : `${dottedDay(period.from)} – ${dottedDay(period.to)}`;
  const summary = `${shown} · ${t('integration.days', { count: periodDays(period) })}`;

  const click = (day: string) => {
    const next = pickPeriod(anchor, candidatePeriod(mode, day), latest);
    setAnchor(next.anchor);
    onChange(next.period);
  };
  const choose = (next: PickMode) => {
    setMode(next);
    setAnchor(null);
  };
  const monthName = (m: number) => t(`common.month_short_${m + 1}`);
  const cell = (candidate: Period, label: string, key: string, off: boolean) => (
    <Button
      key={key}
      type="button"
      size="small"
      label={label}
      outlined={!overlaps(candidate, period)}
      className={anchor && anchor.from === candidate.from && anchor.to === candidate.to ? 'kv-anchor' : undefined}
      disabled={off}
      onClick={() => click(candidate.from)}
    />
  );

  return (
    <>
      <Button
        type="button"
        outlined
        icon="pi pi-calendar"
        data-testid="integration-period"
        label={summary}
        disabled={disabled}
        onClick={(e) => panel.current?.toggle(e)}
      />
      <OverlayPanel ref={panel} onHide={() => setAnchor(null)} data-testid="integration-period-picker">
        <div role="group" className="kv-form-buttons">
          {MODES.map((m) => (
            <Button key={m} type="button" size="small" text={m !== mode} aria-pressed={m === mode} label={t(`integration.pick.${m}`)} onClick={() => choose(m)} />
          ))}
        </div>
        {(mode === 'days' || mode === 'weeks') && (
          <Calendar
            inline
            numberOfMonths={2}
            showWeek={mode === 'weeks'}
            value={null}
            viewDate={dateOf(period.from)}
            maxDate={dateOf(latest)}
            onChange={(e) => e.value instanceof Date && click(localDay(e.value))}
          />
        )}
        {mode === 'months' && (
          <div data-testid="integration-pick-months">
            <div className="kv-form-buttons">
              <Button type="button" text icon="pi pi-angle-left" aria-label={t('integration.previous')} onClick={() => setYear(year - 1)} />
              <strong>{year}</strong>
              <Button type="button" text icon="pi pi-angle-right" aria-label={t('integration.next')} disabled={year >= latestYear} onClick={() => setYear(year + 1)} />
            </div>
            <div className="kv-grid-3">
              {Array.from({ length: 12 }, (_, m) => {
                const first = localDay(new Date(year, m, 1));
                return cell(candidatePeriod('months', first), monthName(m), first, first > latest);
              })}
            </div>
          </div>
        )}
        {mode === 'years' && (
          <div className="kv-grid-3" data-testid="integration-pick-years">
            {Array.from({ length: 6 }, (_, i) => latestYear - 5 + i).map((y) => cell(candidatePeriod('years', `${y}-01-01`), String(y), String(y), false))}
          </div>
        )}
        <p className="kv-muted">{t(anchor ? 'integration.pick.hint_anchor' : 'integration.pick.hint')}</p>
        <div className="kv-form-buttons">
          <span data-testid="integration-period-text">{summary}</span>
          <Button type="button" label={t('integration.pick.done')} onClick={() => panel.current?.hide()} />
        </div>
      </OverlayPanel>
    </>
  );
}
