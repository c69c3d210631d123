// The integration tab's rules that need no page: the document types and journal statuses, the
// captions of events and pauses, how a connection check reads, the journal's pages, the offer of
// a fix, progress, and the day and stamp forms of the period picker.
import type { CheckConnectionResult, ReconcileSummary, RoleType } from '@/api/records';

export type { IntegrationSettingsView, OutboxPage, OutboxRowDetail, OutboxRowView, ReconcileSummary } from '@/api/records';

export interface IntegrationProgress {
  op: string;
  day?: string | null;
  done: number;
  total: number;
  matched: number;
  missing: number;
  mismatch: number;
  extra: number;
  enqueued: number;
}

export interface Period {
  from: string;
  to: string;
}

export const INTEGRATION_PROGRESS_EVENT = 'integration-progress';
export const OUTBOX_PAGE_SIZE = 20;

/** The document types in display order. */
export const DOC_TYPES = ['sale', 'fuel_sale', 'contract_fuel_sale', 'goods_receipt', 'goods_issue', 'return', 'write_off'] as const;

const OLDER_DOC_TYPES: Record<string, string> = {
  sale_dispenser: 'fuel_sale',
  contract_sale_dispenser: 'contract_fuel_sale',
  income: 'goods_receipt',
  outcome: 'goods_issue',
};

/** A stored type list as the form reads it: older codes renamed, unknown codes and repeats dropped. */
export function normalizeDocTypes(stored: readonly string[] | null | undefined): string[] {
  const known = new Set<string>(DOC_TYPES);
  const out: string[] = [];
  for (const code of stored ?? []) {
    const current = OLDER_DOC_TYPES[code] ?? code;
    if (known.has(current) && !out.includes(current)) out.push(current);
  }
  return out;
}

/** The outbox statuses of the journal filter, in display order ('' stands for all). */
export const OUTBOX_STATUSES = ['', 'pending', 'sent', 'rejected', 'error', 'superseded'] as const;

const EVENT_KEYS: Record<string, string> = {
  'document.posted': 'posted',
  'document.cancelled': 'cancelled',
  'shift.opened': 'shift_opened',
  'shift.closed': 'shift_closed',
  'tank.measured': 'tank_measured',
  'price.changed': 'price_changed',
};

/** The catalogue key of an outbox event's caption, or null when the raw name is shown. */
export function eventCaptionKey(event: string): string | null {
  const key = EVENT_KEYS[event];
  return key ? `integration.event.${key}` : null;
}

const PAUSE_REASONS = ['auth', 'token_rejected', 'not_found', 'forbidden', 'locked', 'method_not_allowed', 'incompatible', 'bad_request'];

/** The catalogue key and values of a pause reason's text. */
export function pauseText(reason: string): { key: string; values?: Record<string, string> } {
  return PAUSE_REASONS.includes(reason)
    ? { key: `integration.pause.${reason}` }
    : { key: 'integration.pause.other', values: { reason } };
}

/** How a connection check is shown: ok or not, and the catalogue key with its values (or a raw text). */
export function checkOutcome(result: Pick<CheckConnectionResult, 'stage' | 'code' | 'message'>): { ok: boolean; key?: string; values?: Record<string, string>; text?: string } {
  const message = result.message ?? '';
  if (result.stage === 'ok') return { ok: true, key: 'integration.check.ok' };
  if (result.code === 'network') return { ok: false, key: 'integration.check.network' };
  if (result.code === 'server_error') return { ok: false, key: 'integration.check.server_error', values: { message } };
  if (result.stage === 'ping' && result.code === 'incompatible') return { ok: false, key: 'integration.check.incompatible' };
  if (result.stage === 'login' && result.code === 'invalid_credentials')
    return { ok: false, key: 'integration.check.invalid_credentials' };
  if (result.stage === 'login' && result.code === 'locked') {
    const until = /\sдо\s+(.+?)\s*$/.exec(message)?.[1];
    return until ? { ok: false, key: 'integration.check.locked_until', values: { until } } : { ok: false, key: 'integration.check.locked' };
  }
  return message ? { ok: false, text: message } : { ok: false, key: 'integration.check.no_link' };
}

/** The journal's page count: at least one. */
export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / OUTBOX_PAGE_SIZE));
}

/** Whether a fresh summary offers the fix: nothing queued yet and differences beyond the unknown extras. */
export function offersFix(summary: ReconcileSummary): boolean {
  const open = summary.missing.length + summary.mismatch.length + summary.extra.length - summary.unknown_extra.length;
  return summary.enqueued === 0 && open > 0;
}

/** The whole percentage of a run's progress. */
export function progressPercent(progress: IntegrationProgress): number {
  return progress.total > 0 ? Math.floor((progress.done * 100) / progress.total) : 0;
}

/** A JSON text pretty-printed with two-space indentation, raw when it does not parse, "—" when empty. */
export function prettyJson(text: string | null | undefined): string {
  if (!text) return '—';
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

/** A date as the local "yyyy-MM-dd". */
export function localDay(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** "yyyy-MM-dd" as "dd.MM.yyyy". */
export function dottedDay(day: string): string {
  const [y, m, d] = day.split('-');
  return d && m && y ? `${d}.${m}.${y}` : day;
}

/** A stamp as local "dd.MM.yyyy HH:mm" (with seconds when asked); "—" when absent or unreadable. */
export function dottedStamp(stamp: string | null | undefined, withSeconds = false): string {
  if (!stamp) return '—';
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return stamp;
  const pad = (n: number) => String(n).padStart(2, '0');
  const time = `${pad(date.getHours())}:${pad(date.getMinutes())}${withSeconds ? `:${pad(date.getSeconds())}` : ''}`;
  return `${dottedDay(localDay(date))} ${time}`;
}

/** The inclusive number of days of a period. */
export function periodDays(period: Period): number {
  const from = Date.parse(`${period.from}T00:00:00Z`);
  const to = Date.parse(`${period.to}T00:00:00Z`);
  return Number.isNaN(from) || Number.isNaN(to) ? 0 : Math.max(0, Math.round((to - from) / 86400000) + 1);
}

/** Whether a user with these roles sees the integration tab: an Administrator or a Manager. */
export function managesIntegration(roles: readonly RoleType[] | null | undefined): boolean {
  return (roles ?? []).some((role) => role === 'Administrator' || role === 'Manager');
}
