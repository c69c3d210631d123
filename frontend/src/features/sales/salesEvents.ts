// The window's "HubEvent" followers of the sales screens: the dispenser store, the active orders
// and the refused presets. Screens that need them mount `useSalesEvents`; however many do, each
// follower is installed once and removed when the last of them unmounts.
import { useEffect } from 'react';
import { onHubEvent } from '@/events/dispatch';
import { showErrorToast } from '@/app/toast';
import { followDispenserEvents } from '@/features/dispensers/dispenserStore';
import { followOrderEvents, useOrderStore } from '@/features/orders/orderStore';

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

let users = 0;
let stop: (() => void) | null = null;

export function useSalesEvents(): void {
  useEffect(() => {
    users += 1;
    if (users === 1) {
      const offs = [followDispenserEvents(), followOrderEvents(), followRefusedPresets()];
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
