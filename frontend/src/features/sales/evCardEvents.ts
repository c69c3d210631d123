// The home screen's EV chargers: while one is listed, the service's charge points and the till's
// held charges are loaded (once per mount), the service's events followed, and the device
// configuration is known.
import { useEffect } from 'react';
import type { DispenserEntity } from '@/api/records';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { reloadEvHolds } from '@/features/sales/evHeld';

export function useEvChargers(listed: DispenserEntity[]): void {
  const any = listed.some((d) => d.dispenser_type === 'EvCharger');
  useEffect(() => {
    if (!any) return undefined;
    const off = followCsmsEvents();
    if (!useDeviceConfigStore.getState().deviceConfig) useDeviceConfigStore.getState().fetchDeviceConfig().catch(() => undefined);
    useCsmsStationsStore.getState().loadChargePoints().catch(() => undefined);
    reloadEvHolds();
    return off;
  }, [any]);
}
