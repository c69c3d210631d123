// The pump counters of the shift dialogs: each fuel nozzle's totals, read from the pumps through
// the dispenser store, become the dispenser rows of its tank; at closing, a pump without shift
// counters gets its shift figures from the opening snapshot.
import { useEffect, useRef, useState } from 'react';
import type { DispenserEntity, ShiftData, ShiftDispenserData, TankEntity } from '@/api/records';
import { cachedCapabilities, loadCapabilities } from '@/features/dispensers/capabilities';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { useDispenserStore, type NozzleTotalsEntry } from '@/features/dispensers/dispenserStore';
import { countersSinceOpening, type CounterIssue } from '@/features/shifts/shiftModel';
import { useSalesEvents } from '@/features/sales/salesEvents';

export const COUNTER_POLL_MS = 300;
export const COUNTER_WAIT_MS = 15_000;
const FIRST_READ_DELAY_MS = 1000;

export interface NozzleIssue {
  dispenserName: string;
  address: string;
  issue: CounterIssue;
}

/** Whether a protocol has the pump's own shift counters: true, false, or unknown (null). */
export type ShiftTotalsOf = (protocol: string | null | undefined) => boolean | null;

/**
 * The dispenser rows of every tank: per fuel dispenser (in the given order) every nozzle of the
 * tank that has a totals entry. Opening takes the pump's shift counters (0 when missing);
 * closing takes them when the protocol has them, else the difference to the opening snapshot.
 */
export function pumpRows(p: {
  tanks: readonly TankEntity[];
  rows: readonly ShiftData[];
  dispensers: readonly DispenserEntity[];
  totals: Record<string, NozzleTotalsEntry>;
  closing: boolean;
  dataOpen?: readonly ShiftData[] | null;
  shiftTotals: ShiftTotalsOf;
}): { rows: ShiftData[]; issues: NozzleIssue[] } {
  const issues: NozzleIssue[] = [];
  const rows = p.rows.map((row, i) => {
    const tank = p.tanks[i];
    const list: ShiftDispenserData[] = [];
    for (const d of p.dispensers) {
      if (d.dispenser_type === 'EvCharger') continue;
      for (const n of d.nozzles) {
        const entry = n.id ? p.totals[n.id] : undefined;
        if (!tank?.id || n.tank_id !== tank.id || !entry) continue;
        const name = d.name || `Dispenser ${d.id ?? ''}`;
        const address = String(n.address);
        let shiftVolume = entry.shiftVolume;
        let shiftAmount = entry.shiftAmount;
        if (p.closing && p.shiftTotals(d.port?.protocol) !== true) {
          const since = countersSinceOpening(address, entry.totalVolume, entry.totalAmount, p.dataOpen);
          shiftVolume = since.shift_volume;
          shiftAmount = since.shift_amount;
          if (since.issue) issues.push({ dispenserName: name, address, issue: since.issue });
        }
        list.push({
          dispenser_name: name,
          nozzle_addres: address,
          shift_volume: shiftVolume,
          shift_amount: shiftAmount,
          total_volume: entry.totalVolume,
          total_amount: entry.totalAmount,
          calc_volume: entry.totalVolume,
          calc_amount: entry.totalAmount,
        });
      }
    }
    return { ...row, dispensers_data: list };
  });
  return { rows, issues };
}

/** The fuel nozzles whose counters are read. */
function counterNozzles(dispensers: readonly DispenserEntity[]) {
  return dispensers.filter((d) => d.dispenser_type !== 'EvCharger').flatMap((d) => d.nozzles.filter((n) => n.id).map((n) => ({ d, n })));
}

/** Sends every counter read at once; failures are only logged. */
export async function readPumpCounters(dispensers: readonly DispenserEntity[]): Promise<void> {
  const protocols = [...new Set(dispensers.map((d) => d.port?.protocol).filter((p): p is NonNullable<typeof p> => Boolean(p)))];
  await Promise.all(protocols.map((p) => loadCapabilities(p)));
  const reads: Promise<unknown>[] = [];
  for (const { d, n } of counterNozzles(dispensers)) {
    const id = n.id!;
    reads.push(dispenserApi.readTotal(id).catch((e: unknown) => console.error(`ReadTotal failed for nozzle ${n.address}`, e)));
    if (cachedCapabilities(d.port?.protocol)?.shift_totals !== false)
      reads.push(dispenserApi.readShiftTotal(id).catch((e: unknown) => console.error(`ReadShiftTotal failed for nozzle ${n.address}`, e)));
  }
  await Promise.all(reads);
}

const shiftTotalsOf: ShiftTotalsOf = (protocol) => {
  const caps = cachedCapabilities(protocol);
  return caps ? caps.shift_totals === true : null;
};

/**
 * The dialog's pump counters: reads them 1000 ms after the rows are first built (and on
 * `refresh`), then rebuilds the dispenser rows from the store every 300 ms until every nozzle
 * has its totals or 15 s have passed.
 */
export function usePumpCounters(p: {
  active: boolean;
  tanks: readonly TankEntity[];
  rows: ShiftData[];
  setRows: (rows: ShiftData[]) => void;
  closing: boolean;
  dataOpen?: readonly ShiftData[] | null;
}) {
  useSalesEvents();
  const [reading, setReading] = useState(false);
  const [issues, setIssues] = useState<NozzleIssue[]>([]);
  const latest = useRef(p);
  latest.current = p;
  const run = useRef(0);

  const refresh = async () => {
    const mine = ++run.current;
    setReading(true);
    try {
      const dispensers = await useDispenserStore.getState().loadDispensers();
      await readPumpCounters(dispensers);
      const started = Date.now();
      await new Promise<void>((resolve) => {
        const tick = () => {
          if (mine !== run.current) return resolve();
          const s = useDispenserStore.getState();
          const cur = latest.current;
          const built = pumpRows({ ...cur, dispensers: s.dispensers, totals: s.totals, shiftTotals: shiftTotalsOf });
          cur.setRows(built.rows);
          setIssues(built.issues);
          const done = counterNozzles(s.dispensers).every(({ n }) => Boolean(s.totals[n.id!]));
          if (done || Date.now() - started >= COUNTER_WAIT_MS) return resolve();
          window.setTimeout(tick, COUNTER_POLL_MS);
        };
        tick();
      });
    } catch (e) {
      console.error('[Shift] reading pump counters', e);
    } finally {
      if (mine === run.current) setReading(false);
    }
  };

  const rowsBuilt = p.active && p.rows.length > 0;
  useEffect(() => {
    if (!rowsBuilt) {
      run.current += 1;
      setIssues([]);
      return;
    }
    const h = window.setTimeout(() => void refresh(), FIRST_READ_DELAY_MS);
    return () => window.clearTimeout(h);
     
  }, [rowsBuilt]);

  return { reading, issues, refresh: () => void refresh() };
}
