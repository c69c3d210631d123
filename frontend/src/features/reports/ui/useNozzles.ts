// The nozzles of the station with their dispenser and tank, by nozzle id, for the fuel reports.
import { useEffect, useState } from 'react';
import type { DispenserEntity } from '@/api/records';
import { useNozzlePlacesStore } from '@/features/reports/store';

export interface NozzlePlace {
  nozzleId: string;
  address: number;
  dispenser: DispenserEntity;
  dispenserName: string;
  tankId: string | null;
  /** The tank's name, null when the nozzle has none. */
  tankName: string | null;
}

export async function loadNozzles(): Promise<{ dispensers: DispenserEntity[]; nozzles: NozzlePlace[] }> {
  const [dispensers, tanks] = await Promise.all([useNozzlePlacesStore.getState().getDispensers(), useNozzlePlacesStore.getState().getTanks().catch(() => [])]);
  const tankName = new Map((tanks ?? []).map((t) => [t.id ?? '', t.name]));
  const nozzles: NozzlePlace[] = [];
  for (const d of dispensers ?? []) {
    for (const n of d.nozzles ?? []) {
      if (!n.id) continue;
      const tankId = n.tank_id ?? n.tank?.id ?? null;
      nozzles.push({
        nozzleId: n.id,
        address: n.address,
        dispenser: d,
        dispenserName: d.name,
        tankId,
        tankName: n.tank?.name ?? (tankId ? (tankName.get(tankId) ?? null) : null),
      });
    }
  }
  return { dispensers: dispensers ?? [], nozzles };
}

/** The nozzles, loaded once per mount (a failure leaves the list empty). */
export function useNozzles(): NozzlePlace[] {
  const [nozzles, setNozzles] = useState<NozzlePlace[]>([]);
  useEffect(() => {
    let live = true;
    loadNozzles()
      .then((r) => live && setNozzles(r.nozzles))
      .catch((e: unknown) => console.error('[Reports] nozzles', e));
    return () => {
      live = false;
    };
  }, []);
  return nozzles;
}

/** "ТРК 1 - Резервуар 92 (1)"; "Tank" for a nozzle without a tank. */
export const nozzleLabel = (n: NozzlePlace): string => `${n.dispenserName} - ${n.tankName ?? 'Tank'} (${n.address})`;
