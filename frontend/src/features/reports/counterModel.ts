// The dispenser counters report's rows: the counters the pumps report beside the fuellings of
// the database, nozzle by nozzle, with the difference and how far apart they are.
import type { DispenserEntity } from '@/api/records';
import type { NozzleTotalsEntry } from '@/features/dispensers/dispenserStore';
import type { NozzleTotals } from '@/features/reports/reportApi';

export type Discrepancy = 'match' | 'warning' | 'critical' | 'unknown';

export interface CounterRow {
  dispenserName: string;
  dispenserId: string;
  nozzleId: string;
  address: number;
  tankId: string | null;
  tankName: string;
  /** A charger's row: its figures are energy (kWh), not litres. */
  energy: boolean;
  /** Pump counters: volumes in hundredths of a litre; null when never read. */
  totalVolume: number | null;
  totalAmount: number | null;
  shiftVolume: number | null;
  shiftAmount: number | null;
  fo_volume: number;
  fo_amount: number;
  oi_volume: number;
  oi_amount: number;
  /** Litres: shift counter ÷ 100 − the database's volume; null without a shift counter. */
  volumeDiff: number | null;
  amountDiff: number | null;
  discrepancy: Discrepancy;
  lastUpdated: string;
  status: 'online';
}

/** |difference| in litres: below 1 a match, below 10 a warning, else critical. */
export function discrepancyOf(volumeDiff: number | null): Discrepancy {
  if (volumeDiff === null) return 'unknown';
  const a = Math.abs(volumeDiff);
  return a < 1 ? 'match' : a < 10 ? 'warning' : 'critical';
}

export const needsAttention = (r: CounterRow): boolean => r.discrepancy !== 'match';

export function counterRows(
  dispensers: readonly DispenserEntity[],
  totals: Readonly<Record<string, NozzleTotalsEntry>>,
  db: Readonly<Record<string, NozzleTotals>>,
  tankNames: ReadonlyMap<string, string>,
  /** Nozzles whose pump keeps no shift counters: theirs stay unknown, never a read 0. */
  noShiftCounters: ReadonlySet<string> = new Set(),
  now = new Date(),
): CounterRow[] {
  const rows: CounterRow[] = [];
  for (const d of dispensers) {
    for (const n of d.nozzles ?? []) {
      if (!n.id) continue;
      const c = totals[n.id];
      const x = db[n.id];
      const fo_volume = x?.fo_volume ?? 0;
      const fo_amount = x?.fo_amount ?? 0;
      const shiftKnown = c !== undefined && !noShiftCounters.has(n.id);
      const shiftVolume = shiftKnown ? c.shiftVolume : null;
      const shiftAmount = shiftKnown ? c.shiftAmount : null;
      const volumeDiff = shiftVolume === null ? null : shiftVolume / 100 - fo_volume;
      const tankId = n.tank_id ?? n.tank?.id ?? null;
      rows.push({
        dispenserName: d.name || 'Unknown',
        dispenserId: d.id ?? '',
        energy: d.dispenser_type === 'EvCharger',
        nozzleId: n.id,
        address: n.address,
        tankId,
        tankName: n.tank?.name ?? (tankId ? tankNames.get(tankId) : undefined) ?? 'Unknown',
        totalVolume: c ? c.totalVolume : null,
        totalAmount: c ? c.totalAmount : null,
        shiftVolume,
        shiftAmount,
        fo_volume,
        fo_amount,
        oi_volume: x?.oi_volume ?? 0,
        oi_amount: x?.oi_amount ?? 0,
        volumeDiff,
        amountDiff: shiftAmount === null ? null : shiftAmount - fo_amount,
        discrepancy: discrepancyOf(volumeDiff),
        lastUpdated: c?.lastUpdated || now.toISOString(),
        status: 'online',
      });
    }
  }
  return rows;
}

/** A sum that skips unknown values and stays unknown when all are. */
export function knownSum(values: readonly (number | null)[]): number | null {
  let any = false;
  let s = 0;
  for (const v of values) {
    if (v === null) continue;
    any = true;
    s += v;
  }
  return any ? s : null;
}

export interface TankSummary {
  tankName: string;
  rows: CounterRow[];
  /** Every row a charger's: the figures are energy. */
  energy: boolean;
  shiftVolume: number | null;
  shiftAmount: number | null;
  totalVolume: number | null;
  totalAmount: number | null;
  fo_volume: number;
  fo_amount: number;
  lastUpdated: string;
}

export function summarise(tankName: string, rows: CounterRow[]): TankSummary {
  return {
    tankName,
    rows,
    energy: rows.length > 0 && rows.every((r) => r.energy),
    shiftVolume: knownSum(rows.map((r) => r.shiftVolume)),
    shiftAmount: knownSum(rows.map((r) => r.shiftAmount)),
    totalVolume: knownSum(rows.map((r) => r.totalVolume)),
    totalAmount: knownSum(rows.map((r) => r.totalAmount)),
    fo_volume: rows.reduce((s, r) => s + r.fo_volume, 0),
    fo_amount: rows.reduce((s, r) => s + r.fo_amount, 0),
    lastUpdated: rows.reduce((m, r) => (r.lastUpdated > m ? r.lastUpdated : m), ''),
  };
}

/** One summary per tank, sorted by name. */
export function byTank(rows: readonly CounterRow[]): TankSummary[] {
  const groups = new Map<string, CounterRow[]>();
  for (const r of rows) groups.set(r.tankName, [...(groups.get(r.tankName) ?? []), r]);
  return [...groups].map(([name, list]) => summarise(name, list)).sort((a, b) => a.tankName.localeCompare(b.tankName, 'ru'));
}

export interface CounterFilter {
  dispenser: string;
  tank: string;
  onlyDiscrepancies: boolean;
  search: string;
}

export const EMPTY_COUNTER_FILTER: CounterFilter = { dispenser: '', tank: '', onlyDiscrepancies: false, search: '' };

export function filterCounters(rows: readonly CounterRow[], f: CounterFilter): CounterRow[] {
  const q = f.search.trim().toLowerCase();
  return rows.filter(
    (r) =>
      (!f.dispenser || r.dispenserName === f.dispenser) &&
      (!f.tank || r.tankName === f.tank) &&
      (!f.onlyDiscrepancies || needsAttention(r)) &&
      (!q || r.dispenserName.toLowerCase().includes(q) || r.tankName.toLowerCase().includes(q) || r.nozzleId.toLowerCase().includes(q) || String(r.address).includes(q)),
  );
}
