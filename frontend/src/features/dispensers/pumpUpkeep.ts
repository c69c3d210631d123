// What the sales screen keeps the pumps told while it is open: the current sale prices, and the
// configuration of Sanki pumps until it is known. Failures are logged; the screen goes on.
import { useEffect, useRef } from 'react';
import type { DispenserEntity } from '@/api/records';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { latestSalePrice, lowestNozzle } from '@/features/sales/salesModel';
import { usePoll } from '@/lib/poll';

const CONFIG_POLL_MS = 10_000;

/** Each listed dispenser, once per mount: the latest Sale price of each nozzle's product. */
export function usePriceWrites(listed: DispenserEntity[]) {
  const handled = useRef(new Set<string>());
  useEffect(() => {
    for (const d of listed) {
      if (!d.id || handled.current.has(d.id) || d.dispenser_type === 'EvCharger') continue;
      handled.current.add(d.id);
      for (const n of d.nozzles) {
        const price = latestSalePrice(n.tank?.product?.prices);
        if (!n.id || !price) continue;
        dispenserApi.writePrice(n.id, price).catch((e: unknown) => console.error(`Failed to set price for nozzle ${n.address}`, e));
      }
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [listed.length]);
}

/** Sanki pumps: their configuration (volume decimals) until known, on mount and every 10 s; a
 *  round waits for its reads before the next one asks again. */
export function useSankiConfigPoll() {
  usePoll(readSankiConfigs, CONFIG_POLL_MS);
}

function readSankiConfigs() {
  const s = useDispenserStore.getState();
  const reads: Promise<unknown>[] = [];
  for (const d of s.dispensers) {
    if (d.port?.protocol !== 'Sanki' || !d.id || s.pumpConfigs[d.id]) continue;
    const n = lowestNozzle(d);
    if (n?.id) reads.push(dispenserApi.readConfig(n.id).catch(() => undefined));
  }
  return Promise.allSettled(reads);
}
