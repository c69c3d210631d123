// The one formatter of numbers, money, energy, dates, times and durations: every screen, printed
// page and export writes them through here, in the forms of the interface language (never the
// browser's locale, and never the runtime's locale data, which differ between the desktop
// window's engine and a browser: one answered "uz-UZ" with "304,570", another with "304 570").
import { currentLanguage, translate } from '@/i18n';
import { plainText } from '@/lib/text';

const DASH = '—';

/** How one language writes numbers and dates. */
interface LanguageForms {
  /** Between groups of three digits (a no-break space, so a number never wraps). */
  group: string;
  /** Before the fraction. */
  decimal: string;
  /** Between day, month and year. */
  dateSeparator: string;
}

// Russian writes 1 234 567,5 and 05.03.2024; Uzbek (uz-UZ) 1 234 567,5 and 05/03/2024.
const FORMS: Record<'ru' | 'uz', LanguageForms> = {
  ru: { group: '\u00a0', decimal: ',', dateSeparator: '.' },
  uz: { group: '\u00a0', decimal: ',', dateSeparator: '/' },
};

function forms(): LanguageForms {
  return currentLanguage() === 'uz' ? FORMS.uz : FORMS.ru;
}

function toNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

export interface NumberOptions {
  /** Fraction digits always written (default 0). */
  minFraction?: number;
  /** Fraction digits at most, rounded half away from zero (default `minFraction`). */
  maxFraction?: number;
}

/** A number in the language's form: digits grouped by three, the fraction after the decimal
 *  sign, trailing zeros dropped down to `minFraction`. A value that is no number counts as 0. */
export function formatNumber(value: unknown, { minFraction = 0, maxFraction = minFraction }: NumberOptions = {}): string {
  const n = toNumber(value) ?? 0;
  const digits = Math.max(minFraction, maxFraction);
  // Half away from zero, on the decimal text (1.005 → 1.01), not on the binary value.
  const scaled = Math.round(Number(`${Math.abs(n)}e${digits}`));
  const fixed = Number.isFinite(scaled) ? (Number(`${scaled}e-${digits}`)).toFixed(digits) : Math.abs(n).toFixed(digits);
  let [whole, fraction = ''] = fixed.split('.');
  while (fraction.length > minFraction && fraction.endsWith('0')) fraction = fraction.slice(0, -1);
  const f = forms();
  whole = whole.replace(/\B(?=(\d{3})+(?!\d))/g, f.group);
  const negative = n < 0 && /[1-9]/.test(fixed);
  return `${negative ? '-' : ''}${whole}${fraction ? f.decimal + fraction : ''}`;
}

/** Money: whole (up to `maxFraction` digits when asked). */
export function formatMoney(value: unknown, maxFraction = 0): string {
  return formatNumber(value, { maxFraction });
}

/** Money followed by a blank and the currency unit ("сум" / "so'm"). */
export function formatMoneyWithUnit(value: unknown, maxFraction = 0): string {
  return `${formatMoney(value, maxFraction)} ${translate('currency.sum')}`;
}

/** Money of a stated currency: the station's own ("UZS", or none stated) with the currency unit,
 *  any other with its code. */
export function formatMoneyIn(value: unknown, currency: string | null | undefined, maxFraction = 0): string {
  if (!currency || currency.toUpperCase() === 'UZS') return formatMoneyWithUnit(value, maxFraction);
  return `${formatMoney(value, maxFraction)} ${currency}`;
}

/** Quantities and volumes: up to three fraction digits. */
export function formatQuantity(value: unknown): string {
  return formatNumber(value, { maxFraction: 3 });
}

/** Exactly `digits` fraction digits (litres, kilowatt-hours, the dispenser monitor's figures). */
export function formatFixed(value: unknown, digits: number): string {
  return formatNumber(value, { minFraction: digits });
}

/** Hundredths of a litre (pump counters, pour volumes) as litres with two decimals. */
export function formatCentilitres(value: unknown): string {
  return formatFixed((toNumber(value) ?? 0) / 100, 2);
}

/** Watt-hours as kilowatt-hours with `digits` fraction digits; "—" when missing. */
export function formatEnergy(wh: unknown, digits = 1): string {
  const n = toNumber(wh);
  if (n === null) return DASH;
  return formatFixed(n / 1000, digits);
}

/** A share with one decimal and "%". */
export function formatPercent(value: unknown, digits = 1): string {
  return `${formatFixed(value, digits)}%`;
}

/** Large figures shortened: billions and millions with one decimal, thousands whole, else whole
 *  units, in the language's words ("тыс" / "ming"). */
export function formatShortBig(value: unknown): string {
  const v = toNumber(value) ?? 0;
  const a = Math.abs(v);
  if (a >= 1e9) return `${formatFixed(v / 1e9, 1)} ${translate('common.billions_short')}`;
  if (a >= 1e6) return `${formatFixed(v / 1e6, 1)} ${translate('common.millions_short')}`;
  if (a >= 1e3) return `${formatNumber(Math.round(v / 1e3))} ${translate('common.thousands_short')}`;
  return formatNumber(Math.round(v));
}

function toDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** A date's parts in local time as the language writes them; "—" when missing, the value itself
 *  when it reads as no date. */
function dateText(value: unknown, write: (d: Date, sep: string) => string): string {
  if (value === null || value === undefined || value === '') return DASH;
  const d = toDate(value);
  if (!d) return plainText(value);
  return write(d, forms().dateSeparator);
}

/** Day, month and year ("05.03.2024"). */
export function formatDate(value: unknown): string {
  return dateText(value, (d, s) => `${pad(d.getDate())}${s}${pad(d.getMonth() + 1)}${s}${d.getFullYear()}`);
}

/** Day, month, year, hour and minute ("05.03.2024 07:08"), the form of every list and receipt. */
export function formatDateTime(value: unknown): string {
  return dateText(value, (d, s) => `${pad(d.getDate())}${s}${pad(d.getMonth() + 1)}${s}${d.getFullYear()} ${pad(d.getHours())}:${pad(d.getMinutes())}`);
}

/** The form of lists and receipts: the date-time. */
export const formatListDate = formatDateTime;

/** A period as a service names it, in the language's form: a day "2026-12-21" as "21.12.2026", a
 *  month "2026-12" as "12.2026" (both read as written, in no time zone), a moment as
 *  `formatDateTime`; any other text as it is. */
export function formatPeriod(value: unknown): string {
  const text = plainText(value).trim();
  const s = forms().dateSeparator;
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (day) return `${day[3]}${s}${day[2]}${s}${day[1]}`;
  const month = /^(\d{4})-(\d{2})$/.exec(text);
  if (month) return `${month[2]}${s}${month[1]}`;
  if (/^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}/.test(text) && toDate(text.replace(' ', 'T'))) return formatDateTime(text.replace(' ', 'T'));
  return text === '' ? DASH : text;
}

/** Day, month, hour, minute and second ("05.03 07:08:09"). */
export function formatShortDateTime(value: unknown): string {
  return dateText(value, (d, s) => `${pad(d.getDate())}${s}${pad(d.getMonth() + 1)} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`);
}

/** Day, month, hour and minute ("05.03 07:08"). */
export function formatDayTime(value: unknown): string {
  return dateText(value, (d, s) => `${pad(d.getDate())}${s}${pad(d.getMonth() + 1)} ${pad(d.getHours())}:${pad(d.getMinutes())}`);
}

/** The time of day, 24-hour ("07:08", or "07:08:09" with the seconds). */
export function formatTime(value: unknown, seconds = false): string {
  return dateText(value, (d) => `${pad(d.getHours())}:${pad(d.getMinutes())}${seconds ? `:${pad(d.getSeconds())}` : ''}`);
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

/** A value of a document's column in the form a screen shows it, by the column's kind ("integer",
 *  "number", "currency", "percent", "date", "datetime"); null for any other kind and for a value
 *  that is missing or does not read as one. */
export function shownValue(value: unknown, kind: string | undefined): string | null {
  if (value === null || value === undefined || value === '') return null;
  const n = toNumber(value);
  switch (kind) {
    case 'integer':
      return n === null ? null : formatNumber(Math.round(n));
    case 'number':
      return n === null ? null : formatNumber(n, { maxFraction: 3 });
    case 'currency':
      return n === null ? null : formatMoney(n, 2);
    case 'percent':
      return n === null ? null : `${formatNumber(n, { maxFraction: 2 })}%`;
    case 'date':
      return toDate(value) ? formatDate(value) : null;
    case 'datetime':
      return toDate(value) ? formatDateTime(value) : null;
    default:
      return null;
  }
}

/** Order and shift numbers: "#" and the last 8 characters of the id. */
export function shortId(id: unknown): string {
  const text = plainText(id);
  return `#${text.slice(-8)}`;
}
