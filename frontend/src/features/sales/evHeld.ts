// The EV charges the core holds because the service's figure could not be true: which fuelling
// line is held, the words the charger card and the order's line show until it is settled (that it
// is held, why, the last figure that passed the checks, what to do), who may settle it, and the
// two settlements offered ("last_checked": that figure at the line's price; "zero").
//
//   await useEvHeldStore.getState().load();            // on the home screen, the sheet, a hold's notice
//   const held = heldChargeOf(useEvHeldStore.getState().held, fo);
//   if (held) show(evHeldWords(held, mayCloseHeld(roles)));
import { create } from 'zustand';
import type { EvHeldCharge, FuelingOrderEntity, RoleType } from '@/api/records';
import type { Unlisten } from '@/app/transport';
import { onEvNotice } from '@/events/dispatch';
import { evNoticeText } from '@/events/evNotice';
import { csmsSessionsApi } from '@/features/ev/csmsSessionsApi';
import { translate } from '@/i18n';
import { formatFixed, formatMoney } from '@/lib/format';
import { errorSentence } from '@/lib/errorText';

export type EvSettleAt = 'last_checked' | 'zero';

interface EvHeldState {
  held: EvHeldCharge[];
  /** Reads the held charges again; a read started later wins over one that answers late. */
  load: () => Promise<void>;
  /** Settles the order's held charge; the list is read again whatever the answer. */
  settle: (orderId: string, at: EvSettleAt) => Promise<string>;
}

let reads = 0;

export const useEvHeldStore = create<EvHeldState>()((set, get) => ({
  held: [],
  load: async () => {
    const mine = ++reads;
    const held = await csmsSessionsApi.heldCharges();
    if (mine === reads) set({ held: Array.isArray(held) ? held : [] });
  },
  settle: async (orderId, at) => {
    try {
      return await csmsSessionsApi.settleHeldCharge(orderId, at);
    } finally {
      await get().load().catch((e: unknown) => console.error('[EV] held charges', e));
    }
  },
}));

const loadQuietly = () => void useEvHeldStore.getState().load().catch((e: unknown) => console.error('[EV] held charges', e));

/** Reads the held charges now and again after each notice of a charge held; the answer stops following. */
export function followEvHolds(): Unlisten {
  loadQuietly();
  return onEvNotice((payload) => {
    if ((payload as { outcome?: unknown } | null)?.outcome === 'charge_held') loadQuietly();
  });
}

/** Reads the held charges again, a failure only logged. */
export function reloadEvHolds(): void {
  loadQuietly();
}

/** The held charge of a fuelling line still open, or null. */
export function heldChargeOf(held: readonly EvHeldCharge[], fo: Pick<FuelingOrderEntity, 'id' | 'd_move'> | null | undefined): EvHeldCharge | null {
  if (!fo?.id || fo.d_move) return null;
  return held.find((h) => h.fueling_order_id === fo.id) ?? null;
}

/** An Administrator or a Manager settles a held charge; the core refuses everyone else. */
export function mayCloseHeld(roles: readonly RoleType[] | null | undefined): boolean {
  return (roles ?? []).some((r) => r === 'Administrator' || r === 'Manager');
}

const kwh = (v: number) => `${formatFixed(v, 2)} ${translate('common.kwh')}`;

function figureOf(h: EvHeldCharge, name: string): number | null {
  const figures = (h.figures ?? {}) as Record<string, unknown>;
  const v = figures[name];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

export interface EvHeldWords {
  title: string;
  /** Why the service's figure was refused, with what the connector could deliver when that was the bound. */
  why: string[];
  /** That it is not billed and waits for its settlement. */
  unpaid: string;
  /** The last figure that passed the checks. */
  checked: string;
  todo: string;
}

/** The words of a held charge, in the screen's language. */
export function evHeldWords(h: EvHeldCharge, mayClose: boolean): EvHeldWords {
  const why: string[] = [];
  const notice = h.code ? evNoticeText({ code: h.code, figures: h.figures }) : null;
  if (notice) why.push(notice);
  else if (typeof h.refused_kwh === 'number') why.push(translate('ev_held.refused', { kwh: kwh(h.refused_kwh) }));
  else if (h.message) why.push(h.message);
  const power = figureOf(h, 'power_kw');
  const seconds = figureOf(h, 'seconds');
  if (h.code === 'energy_above_power' && power !== null && seconds !== null)
    why.push(translate('ev_held.deliverable', { kwh: kwh((power * seconds) / 3600) }));
  return {
    title: translate('ev_held.title'),
    why,
    unpaid: translate('ev_held.unpaid'),
    checked: translate('ev_held.checked', { kwh: kwh(h.checked_kwh) }),
    todo: translate(mayClose ? 'ev_held.todo_manager' : 'ev_held.todo'),
  };
}

/** The confirmation of a settlement: the figure billed, its amount at the line's price, and the
 *  service's figure kept beside it. */
export function evSettleConfirmText(h: EvHeldCharge, at: EvSettleAt, price: number): string {
  const refused = typeof h.refused_kwh === 'number' ? kwh(h.refused_kwh) : '—';
  if (at === 'zero') return translate('ev_held.confirm_zero_kwh', { refused });
  const amount = formatMoney(h.checked_kwh * (Number.isFinite(price) ? price : 0));
  return translate('ev_held.confirm_last_checked', { kwh: kwh(h.checked_kwh), amount, refused });
}

/** A settlement's refusal as the screen says it: a charge no longer held in the screen's words. */
export function evSettleFailureText(message: string): string {
  if (message.includes('не задержана')) return translate('ev_held.not_held');
  return errorSentence(message);
}
