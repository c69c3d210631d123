// The words of a notice the core sends about an EV charge ("ev_charging_notice"): a code with its
// figures, worded here in the screen's language and number form; a notice without a code known
// here shows the core's own words.
import { translate } from '@/i18n';
import { formatFixed, formatNumber } from '@/lib/format';

export interface EvNoticePayload {
  code?: unknown;
  figures?: unknown;
  message?: unknown;
  outcome?: unknown;
  order_id?: unknown;
}

const CODES = new Set([
  'energy_not_a_number',
  'energy_negative',
  'meter_decreased',
  'energy_above_power',
  'energy_above_session_limit',
  'unstarted_connector_free',
  'unstarted_after_wait',
  'session_after_end',
  'energy_after_close',
]);
const OUTCOMES = new Set(['charge_held', 'reading_not_taken']);

const kwh = (v: number) => `${formatFixed(v, 2)} ${translate('common.kwh')}`;

// The time a bound allowed for: whole minutes and the seconds past them, when the core sent seconds.
function windowText(seconds: unknown, minutes: number): string {
  const min = translate('ev_notice.min');
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return `${formatNumber(minutes)} ${min}`;
  const whole = Math.max(0, Math.floor(seconds));
  const parts: string[] = [];
  if (whole >= 60) parts.push(`${formatNumber(Math.floor(whole / 60))} ${min}`);
  if (whole % 60 !== 0 || whole < 60) parts.push(`${formatNumber(whole % 60)} ${translate('ev_notice.sec')}`);
  return parts.join(' ');
}

/** The notice's text for the screen, or null when there is nothing to show. */
export function evNoticeText(payload: EvNoticePayload | null | undefined): string | null {
  const p = payload ?? {};
  const code = typeof p.code === 'string' ? p.code : '';
  if (!CODES.has(code)) return typeof p.message === 'string' && p.message ? p.message : null;
  const raw = (p.figures ?? {}) as Record<string, unknown>;
  const figure = (name: string) => {
    const v = raw[name];
    return typeof v === 'number' ? v : 0;
  };
  const words = translate(`ev_notice.${code}`, {
    energy_kwh: kwh(figure('energy_kwh')),
    recorded_kwh: kwh(figure('recorded_kwh')),
    limit_kwh: kwh(figure('limit_kwh')),
    power_kw: `${formatNumber(figure('power_kw'), { maxFraction: 2 })} ${translate('ev_notice.kw')}`,
    minutes: formatNumber(figure('minutes')),
    window: windowText(raw.seconds, figure('minutes')),
    zero_kwh: `0 ${translate('common.kwh')}`,
  });
  const outcome = typeof p.outcome === 'string' && OUTCOMES.has(p.outcome) ? translate(`ev_notice.${p.outcome}`) : '';
  return outcome ? `${words}. ${outcome}` : words;
}
