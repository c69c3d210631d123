// The number, date and order-number forms of the report screens, through the one formatter.
import { formatDayTime, formatFixed, formatListDate, formatMoney, formatPercent, formatQuantity, formatShortBig, formatTime } from '@/lib/format';
import type { Period } from '@/features/reports/period/periodModel';

const n = (v: unknown) => {
  const x = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(x) ? x : 0;
};

/** Each bound without fractional seconds gets ".000Z", as the totals command compares texts. */
export const withMillis = (t: string | null | undefined): string | null => (t ? (t.includes('.') ? t : `${t.replace(/Z$/, '')}.000Z`) : null);

/** Money, whole. */
export const money = (v: unknown): string => formatMoney(Math.round(n(v)));
/** Quantities: up to 3 decimals. */
export const qty = (v: unknown): string => formatQuantity(n(v));
/** Quantities and balances with exactly 2 decimals. */
export const qty2 = (v: unknown): string => formatFixed(n(v), 2);
/** Money with exactly 2 decimals. */
export const money2 = (v: unknown): string => formatFixed(n(v), 2);
/** A share with one decimal and "%". */
export const pct1 = (v: number): string => formatPercent(v);
export const signed = (v: number, text: string): string => (v >= 0 ? `+${text}` : text);

/** Large figures shortened: "млрд" (1 decimal), "млн" (1 decimal), "тыс" (whole), or whole units. */
export const shortBig = (v: number): string => formatShortBig(v);

/** "#" and the last 8 characters of an order's id, in capitals. */
export const orderNo = (id: string | null | undefined): string => `#${(id ?? '').slice(-8).toUpperCase()}`;

/** "dd.MM HH:mm" in local time; "—" when missing. */
export const dayTime = (v: string | null | undefined): string => formatDayTime(v);

/** "HH:mm" or "HH:mm:ss" of a time. */
export const clock = (v: string | number | Date, seconds = false): string => formatTime(v, seconds);

/** The period as two "dd.MM.yyyy HH:mm" times joined by " — " ("—" for a missing end). */
export function periodText(p: Period | null | undefined): string {
  return `${formatListDate(p?.from ?? null)} — ${formatListDate(p?.to ?? null)}`;
}

/** Income, Returns and WriteOff take money out; every other type brings it in. */
export const isOutgoing = (type: string): boolean => type === 'Income' || type === 'Returns' || type === 'WriteOff';

export const numberOf = n;
