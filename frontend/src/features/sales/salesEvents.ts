// The window's "HubEvent" followers of the sales screens: the dispenser store, the active orders,
// the refused presets and the notices of what a pump did on its own. Screens that need them mount `useSalesEvents`; however many do, each
// follower is installed once and removed when the last of them unmounts.
import { useEffect } from 'react';
import { onHubEvent } from '@/events/dispatch';
import { showErrorToast, showWarnToast } from '@/app/toast';
import { translate } from '@/i18n';
import { followDispenserEvents, indexesOf, useDispenserStore } from '@/features/dispensers/dispenserStore';
import { followOrderEvents, useOrderStore } from '@/features/orders/orderStore';
import { fullTankClampKey } from '@/features/sales/salesModel';
import { formatFixed } from '@/lib/format';

/** `{FuelingStartRefused: {nozzle_id, order_id}}`: the order leaves the active list when named. */
export function refusedPresetOf(payload: unknown): { nozzleId: string | null; orderId: string | null } | null {
  const body = (payload as { FuelingStartRefused?: { nozzle_id?: unknown; order_id?: unknown } } | null)?.FuelingStartRefused;
  if (!body || typeof body !== 'object') return null;
  return {
    nozzleId: typeof body.nozzle_id === 'string' ? body.nozzle_id : null,
    orderId: typeof body.order_id === 'string' && body.order_id ? body.order_id : null,
  };
}

export function followRefusedPresets(): () => void {
  return onHubEvent((payload) => {
    const refused = refusedPresetOf(payload);
    if (!refused) return;
    if (refused.orderId) {
      useOrderStore.getState().removeFromActive(refused.orderId);
      showErrorToast('dispenser_control.preset_refused');
    } else showErrorToast('dispenser_control.preset_refused_kept');
  });
}

/** How long a notice of what a pump did on its own shows. */
export const PUMP_NOTICE_TOAST_MS = 15000;

function dispenserNameOf(nozzleId: unknown): string {
  if (typeof nozzleId !== 'string') return '';
  return indexesOf(useDispenserStore.getState().dispensers).byNozzle.get(nozzleId)?.name ?? '';
}

/** The amber notice of `{PourRecovered: {nozzle_id, order_id, volume}}` (a pour the till never
 *  heard, billed from the pump's totaliser) or `{NozzleStillAuthorized: {nozzle_id, order_id}}`
 *  (a pump that kept a let-go order's preset) or `{TotaliserDoubted: {nozzle_id, reading, reach}}` (a
 *  totaliser reading the pump cannot have given truly, billed from nothing), or null for any other event. */
export function pumpNoticeOf(payload: unknown): string | null {
  const p = payload as {
    PourRecovered?: { nozzle_id?: unknown; volume?: unknown };
    NozzleStillAuthorized?: { nozzle_id?: unknown };
    TotaliserDoubted?: { nozzle_id?: unknown; reading?: unknown; reach?: unknown };
  } | null;
  if (p?.PourRecovered && typeof p.PourRecovered === 'object') {
    const litres = Number(p.PourRecovered.volume);
    return translate('dispenser_control.pour_recovered', {
      dispenser: dispenserNameOf(p.PourRecovered.nozzle_id),
      litres: Number.isFinite(litres) ? litres.toFixed(2) : '—',
    });
  }
  if (p?.NozzleStillAuthorized && typeof p.NozzleStillAuthorized === 'object') {
    return translate('dispenser_control.nozzle_still_authorized', { dispenser: dispenserNameOf(p.NozzleStillAuthorized.nozzle_id) });
  }
  if (p?.TotaliserDoubted && typeof p.TotaliserDoubted === 'object') {
    const litres = (v: unknown) => (Number.isFinite(Number(v)) ? (Number(v) / 100).toFixed(2) : '—');
    return translate('dispenser_control.totaliser_doubted', {
      dispenser: dispenserNameOf(p.TotaliserDoubted.nozzle_id),
      reading: litres(p.TotaliserDoubted.reading),
      reach: litres(p.TotaliserDoubted.reach),
    });
  }
  return null;
}

export function followPumpNotices(): () => void {
  return onHubEvent((payload) => {
    const notice = pumpNoticeOf(payload);
    if (notice) showWarnToast(notice, PUMP_NOTICE_TOAST_MS);
  });
}

/** How long a full-tank start waits for its fuelling order, and how long its warning shows. */
export const FULL_TANK_WAIT_MS = 3000;
export const FULL_TANK_CLAMP_TOAST_MS = 6000;

/** Waits for the fuelling order of a full-tank start on `nozzleId` (at most 3000 ms) and warns in
 *  amber when the core preset less than the dispenser's single-pour limit. */
export function watchFullTankClamp(nozzleId: string, limit: unknown, withContract: boolean): void {
  const find = () => {
    for (const o of useOrderStore.getState().activeOrders) {
      for (const item of o.items) {
        const fo = item.fueling_order;
        if (fo && fo.nozzle_id === nozzleId && !fo.d_move) return fo;
      }
    }
    return null;
  };
  const report = (presetVolume: unknown) => {
    const preset = Number(presetVolume);
    const key = fullTankClampKey(preset, limit, withContract);
    if (key) showWarnToast(translate(key, { litres: formatFixed(preset, 2) }), FULL_TANK_CLAMP_TOAST_MS);
  };
  const now = find();
  if (now) return report(now.preset_volume);
  let done = false;
  const off = useOrderStore.subscribe((s, prev) => {
    if (done || s.activeOrders === prev.activeOrders) return;
    const fo = find();
    if (!fo) return;
    done = true;
    off();
    report(fo.preset_volume);
  });
  window.setTimeout(() => {
    done = true;
    off();
  }, FULL_TANK_WAIT_MS);
}

let users = 0;
let stop: (() => void) | null = null;

export function useSalesEvents(): void {
  useEffect(() => {
    users += 1;
    if (users === 1) {
      const offs = [followDispenserEvents(), followOrderEvents(), followRefusedPresets(), followPumpNotices()];
      stop = () => offs.forEach((off) => off());
    }
    return () => {
      users -= 1;
      if (users === 0) {
        stop?.();
        stop = null;
      }
    };
  }, []);
}
