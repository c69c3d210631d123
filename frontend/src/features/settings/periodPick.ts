// The rules of the period picker: what one click on a day, week, month or year yields, how a
// second click stretches the period, and the clamp to the latest day. Days are "yyyy-MM-dd".
import { localDay, type Period } from '@/features/settings/integrationModel';

export type PickMode = 'days' | 'weeks' | 'months' | 'years';

function dayOf(text: string): Date {
  const [y, m, d] = text.split('-').map(Number);
  return new Date(y, (m ?? 1) - 1, d ?? 1);
}

/** The period one click on `day` yields in `mode`: the day, its Monday-to-Sunday week, its month or its year. */
export function candidatePeriod(mode: PickMode, day: string): Period {
  const date = dayOf(day);
  const y = date.getFullYear();
  const m = date.getMonth();
  switch (mode) {
    case 'weeks': {
      const back = (date.getDay() + 6) % 7;
      return { from: localDay(new Date(y, m, date.getDate() - back)), to: localDay(new Date(y, m, date.getDate() - back + 6)) };
    }
    case 'months':
      return { from: localDay(new Date(y, m, 1)), to: localDay(new Date(y, m + 1, 0)) };
    case 'years':
      return { from: `${y}-01-01`, to: `${y}-12-31` };
    default:
      return { from: day, to: day };
  }
}

/** The end clamped to the latest day, then the start to the end. */
export function clampPeriod(period: Period, latest: string): Period {
  const to = period.to > latest ? latest : period.to;
  return { from: period.from > to ? to : period.from, to };
}

/** A click: without an anchor the candidate becomes the period and the anchor; with one, the
 *  period is their union and the anchor is forgotten. */
export function pickPeriod(anchor: Period | null, candidate: Period, latest: string): { period: Period; anchor: Period | null } {
  if (!anchor) return { period: clampPeriod(candidate, latest), anchor: candidate };
  const union = {
    from: anchor.from < candidate.from ? anchor.from : candidate.from,
    to: anchor.to > candidate.to ? anchor.to : candidate.to,
  };
  return { period: clampPeriod(union, latest), anchor: null };
}

/** Whether two periods share a day. */
export function overlaps(a: Period, b: Period): boolean {
  return a.from <= b.to && b.from <= a.to;
}
