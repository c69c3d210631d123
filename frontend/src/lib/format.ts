// Number, money, energy, date and duration forms shared by every screen.
import { currentLanguage, translate } from '@/i18n';
import { plainText } from '@/lib/text';

const DASH = '—';

function toNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

let uzbekData: boolean | null = null;

/** "uz-UZ" when the runtime has the Uzbek number forms (a blank between thousands, a comma
 *  before the fraction), else "ru-RU", which writes numbers the same way: a browser built without
 *  Uzbek data answers for "uz-UZ" with the root forms ("3,000,000"). */
export function uzLocale(): string {
  if (uzbekData === null) {
    try {
      uzbekData = new Intl.NumberFormat('uz-UZ').format(1234.5).replace(/\s/g, ' ') === '1 234,5';
    } catch {
      uzbekData = false;
    }
  }
  return uzbekData ? 'uz-UZ' : 'ru-RU';
}

/** Money: "uz-UZ" grouping, no fraction digits (up to `maxFraction` when asked). */
export function formatMoney(value: unknown, maxFraction = 0): string {
  const n = toNumber(value) ?? 0;
  return new Intl.NumberFormat(uzLocale(), { minimumFractionDigits: 0, maximumFractionDigits: maxFraction }).format(n);
}

/** Money followed by a blank and the currency unit ("сум" / "so'm"). */
export function formatMoneyWithUnit(value: unknown, maxFraction = 0): string {
  return `${formatMoney(value, maxFraction)} ${translate('currency.sum')}`;
}

/** Quantities and volumes: "uz-UZ" grouping, up to three fraction digits. */
export function formatQuantity(value: unknown): string {
  const n = toNumber(value) ?? 0;
  return new Intl.NumberFormat(uzLocale(), { maximumFractionDigits: 3 }).format(n);
}

/** The dispenser monitor's fixed form: "ru-RU" grouping with exactly `digits` fraction digits. */
export function formatFixedRu(value: unknown, digits: number): string {
  const n = toNumber(value) ?? 0;
  return new Intl.NumberFormat('ru-RU', { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(n);
}

/** Hundredths of a litre (pump counters, pour volumes) as litres with two decimals. */
export function formatCentilitres(value: unknown): string {
  return formatFixedRu((toNumber(value) ?? 0) / 100, 2);
}

/** Watt-hours as kilowatt-hours with `digits` fraction digits; "—" when missing. */
export function formatEnergy(wh: unknown, digits = 1): string {
  const n = toNumber(wh);
  if (n === null) return DASH;
  return (n / 1000).toFixed(digits);
}

function locale(): string {
  return currentLanguage() === 'uz' ? uzLocale() : 'ru-RU';
}

function toDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** Day, month, year, hour, minute; "—" when missing, the value itself when unreadable. */
export function formatDateTime(value: unknown, forcedLocale?: string): string {
  if (value === null || value === undefined || value === '') return DASH;
  const d = toDate(value);
  if (!d) return plainText(value);
  return new Intl.DateTimeFormat(forcedLocale ?? locale(), {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  }).format(d);
}

/** Day, month, hour, minute, second. */
export function formatShortDateTime(value: unknown): string {
  if (value === null || value === undefined || value === '') return DASH;
  const d = toDate(value);
  if (!d) return plainText(value);
  return new Intl.DateTimeFormat(locale(), {
    day: '2-digit',
    month: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  }).format(d);
}

/** "dd.MM.yyyy HH:mm" of lists and receipts, in local time. */
export function formatListDate(value: unknown): string {
  const d = toDate(value);
  if (!d) return value === null || value === undefined || value === '' ? DASH : plainText(value);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${p(d.getDate())}.${p(d.getMonth() + 1)}.${d.getFullYear()} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

/** Whole minutes between two times: "{{h}} ч {{m}} мин" from an hour on, else "{{m}} мин". */
export function formatDuration(start: unknown, end: unknown): string {
  const a = toDate(start);
  const b = toDate(end);
  if (!a || !b || b.getTime() < a.getTime()) return DASH;
  const minutes = Math.floor((b.getTime() - a.getTime()) / 60000);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return h >= 1 ? translate('common.duration_hm', { h, m }) : translate('common.duration_m', { m });
}

/** Seconds as the EV screens show them: "45 с", "3 м 5 с", "2 ч 10 м". */
export function formatSeconds(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  if (s < 60) return `${s} ${translate('ev.sec')}`;
  if (s < 3600) return `${Math.floor(s / 60)} ${translate('ev.min')} ${s % 60} ${translate('ev.sec')}`;
  return `${Math.floor(s / 3600)} ${translate('ev.hour_short')} ${Math.floor((s % 3600) / 60)} ${translate('ev.min')}`;
}

/** Order and shift numbers: "#" and the last 8 characters of the id. */
export function shortId(id: unknown): string {
  const text = plainText(id);
  return `#${text.slice(-8)}`;
}
