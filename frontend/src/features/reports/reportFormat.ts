// The number, date and order-number forms of the report screens.
import { formatListDate } from '@/lib/format';
import type { Period } from '@/features/reports/period/periodModel';

const fmt = (locale: string, min: number, max: number) => new Intl.NumberFormat(locale, { minimumFractionDigits: min, maximumFractionDigits: max });
const UZ0 = fmt('uz-UZ', 0, 0);
const UZ2 = fmt('uz-UZ', 2, 2);
const UZ3 = fmt('uz-UZ', 0, 3);
const RU0 = fmt('ru-RU', 0, 0);
const RU2 = fmt('ru-RU', 2, 2);

const n = (v: unknown) => {
  const x = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(x) ? x : 0;
};

/** Each bound without fractional seconds gets ".000Z", as the totals command compares texts. */
export const withMillis = (t: string | null | undefined): string | null => (t ? (t.includes('.') ? t : `${t.replace(/Z$/, '')}.000Z`) : null);

/** Money: "uz-UZ" grouping, whole. */
export const money = (v: unknown): string => UZ0.format(Math.round(n(v)));
/** Quantities: up to 3 decimals. */
export const qty = (v: unknown): string => UZ3.format(n(v));
/** Quantities and balances with exactly 2 decimals ("uz-UZ"). */
export const qty2 = (v: unknown): string => UZ2.format(n(v));
export const ru0 = (v: unknown): string => RU0.format(Math.round(n(v)));
export const ru2 = (v: unknown): string => RU2.format(n(v));
/** A share with one decimal and "%". */
export const pct1 = (v: number): string => `${v.toFixed(1)}%`;
export const signed = (v: number, text: string): string => (v >= 0 ? `+${text}` : text);

/** Large figures shortened: "млрд" (1 decimal), "млн" (1 decimal), "тыс" (whole), or whole units. */
export function shortBig(v: number): string {
  const a = Math.abs(v);
  if (a >= 1e9) return `${(v / 1e9).toFixed(1)} млрд`;
  if (a >= 1e6) return `${(v / 1e6).toFixed(1)} млн`;
  if (a >= 1e3) return `${Math.round(v / 1e3)} тыс`;
  return String(Math.round(v));
}

/** "#" and the last 8 characters of an order's id, in capitals. */
export const orderNo = (id: string | null | undefined): string => `#${(id ?? '').slice(-8).toUpperCase()}`;

const pad = (x: number) => String(x).padStart(2, '0');
/** "dd.MM HH:mm" in local time; "—" when missing. */
export function dayTime(v: string | null | undefined): string {
  if (!v) return '—';
  const d = new Date(v);
  if (Number.isNaN(d.getTime())) return v;
  return `${pad(d.getDate())}.${pad(d.getMonth() + 1)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** "HH:mm" or "HH:mm:ss" of a time. */
export function clock(v: string | number | Date, seconds = false): string {
  const d = new Date(v);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}${seconds ? `:${pad(d.getSeconds())}` : ''}`;
}

/** The period as two "dd.MM.yyyy HH:mm" times joined by " — " ("—" for a missing end). */
export function periodText(p: Period | null | undefined): string {
  return `${formatListDate(p?.from ?? null)} — ${formatListDate(p?.to ?? null)}`;
}

/** Income, Returns and WriteOff take money out; every other type brings it in. */
export const isOutgoing = (type: string): boolean => type === 'Income' || type === 'Returns' || type === 'WriteOff';

export const numberOf = n;
