// The period of a report: the named presets computed from the local clock, a day's and a
// shift's range, and the period remembered between visits under "drvt.report-filter".
import type { ShiftEntity } from '@/api/records';

export type NamedPreset = 'today' | 'week' | 'month' | 'year';
export type Preset = NamedPreset | 'shift' | 'custom' | 'all';

/** Both ends as RFC 3339 times in UTC. */
export interface Period {
  from: string;
  to: string;
}

export const NAMED_PRESETS: readonly NamedPreset[] = ['today', 'week', 'month', 'year'];
export const isNamedPreset = (p: unknown): p is NamedPreset => NAMED_PRESETS.includes(p as NamedPreset);

export const STORAGE_KEY = 'drvt.report-filter';

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 0, 0, 0, 0);
const endOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999);

export function presetRange(preset: NamedPreset, now = new Date()): Period {
  let from: Date;
  switch (preset) {
    case 'week': {
      // Monday of this week; a Sunday is the week's last day.
      const back = (now.getDay() + 6) % 7;
      from = startOfDay(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back));
      break;
    }
    case 'month':
      from = new Date(now.getFullYear(), now.getMonth(), 1);
      break;
    case 'year':
      from = new Date(now.getFullYear(), 0, 1);
      break;
    default:
      from = startOfDay(now);
  }
  return { from: from.toISOString(), to: endOfDay(now).toISOString() };
}

/** A local day from 00:00:00.000 to 23:59:59.999. */
export function dayRange(day: Date): Period {
  return { from: startOfDay(day).toISOString(), to: endOfDay(day).toISOString() };
}

/** From the start of the first local day to the end of the last. */
export function daysRange(first: Date, last: Date): Period {
  return { from: startOfDay(first).toISOString(), to: endOfDay(last).toISOString() };
}

/** A shift's opening to its closing, or to now while it is open. */
export function shiftRange(shift: Pick<ShiftEntity, 'd_open' | 'd_close'>, now = new Date()): Period {
  return { from: new Date(shift.d_open).toISOString(), to: shift.d_close ? new Date(shift.d_close).toISOString() : now.toISOString() };
}

export const samePeriod = (a: Period | null, b: Period | null): boolean =>
  a !== null && b !== null && a.from === b.from && a.to === b.to;

export type Remembered =
  | { preset: NamedPreset }
  | { preset: 'shift'; shift: ShiftEntity; range: Period }
  | { preset: 'custom'; range: Period };

function isPeriod(v: unknown): v is Period {
  const p = v as Period | null;
  return typeof p === 'object' && p !== null && typeof p.from === 'string' && typeof p.to === 'string';
}

/** The stored period; anything unreadable counts as absent. */
export function readRemembered(storage: Storage = window.localStorage): Remembered | null {
  try {
    const raw = storage.getItem(STORAGE_KEY);
    if (!raw) return null;
    const v = JSON.parse(raw) as Record<string, unknown> | null;
    if (!v || typeof v.preset !== 'string') return null;
    if (isNamedPreset(v.preset)) return { preset: v.preset };
    if (v.preset === 'shift' && v.shift && typeof v.shift === 'object' && isPeriod(v.range))
      return { preset: 'shift', shift: v.shift as ShiftEntity, range: v.range };
    if (v.preset === 'custom' && isPeriod(v.range)) return { preset: 'custom', range: v.range };
    return null;
  } catch {
    return null;
  }
}

export interface PeriodChoice {
  preset: Preset;
  period: Period | null;
  shift: ShiftEntity | null;
}

/** The choice a remembered period gives today: a named preset recomputed, a shift's range, a
 *  custom range as stored. */
export function restoredChoice(r: Remembered, now = new Date()): PeriodChoice {
  switch (r.preset) {
    case 'shift':
      return { preset: 'shift', shift: r.shift, period: r.shift?.d_open ? shiftRange(r.shift, now) : r.range };
    case 'custom':
      return { preset: 'custom', shift: null, period: r.range };
    default:
      return { preset: r.preset, shift: null, period: presetRange(r.preset, now) };
  }
}

/** What to store for a choice; null while the preset is "all" (nothing is written). */
export function rememberedOf(c: PeriodChoice, now = new Date()): Remembered | null {
  if (c.preset === 'all' || !c.period) return null;
  if (c.shift) return { preset: 'shift', shift: c.shift, range: c.period };
  if (isNamedPreset(c.preset) && samePeriod(presetRange(c.preset, now), c.period)) return { preset: c.preset };
  return { preset: 'custom', range: c.period };
}

export function writeRemembered(c: PeriodChoice, storage: Storage = window.localStorage, now = new Date()): void {
  const r = rememberedOf(c, now);
  if (!r) return;
  try {
    storage.setItem(STORAGE_KEY, JSON.stringify(r));
  } catch {
    // A full or refused storage only loses the memory of the period.
  }
}

/** The choice after a new period is set: a named preset whose range differs becomes "custom". */
export function afterSetPeriod(c: PeriodChoice, period: Period, now = new Date()): PeriodChoice {
  if (!c.shift && isNamedPreset(c.preset) && !samePeriod(presetRange(c.preset, now), period))
    return { preset: 'custom', shift: null, period };
  return { ...c, period };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "dd.MM.yy" of a local date. */
export function shortDay(iso: string): string {
  const d = new Date(iso);
  return `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${String(d.getFullYear()).slice(-2)}`;
}

/** "dd.MM" of a local date. */
export function dayMonth(iso: string): string {
  const d = new Date(iso);
  return `${pad(d.getDate())}.${pad(d.getMonth() + 1)}`;
}

/** The "Период" button's text: one day, or the two days joined by " – ". */
export function rangeLabel(p: Period): string {
  const a = shortDay(p.from);
  const b = shortDay(p.to);
  return a === b ? a : `${a} – ${b}`;
}
