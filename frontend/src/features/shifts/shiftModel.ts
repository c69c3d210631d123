// The rules of the shift screens that need no screen: the readings rows built from the tanks, a
// nozzle's shift counters from the opening snapshot, and the texts of what blocks a close.
import type { MovementTotals, ShiftCloseBlocker, ShiftData, ShiftDispenserData, ShiftFilter, TankEntity } from '@/api/records';
import { translate } from '@/i18n';
import { formatMoney } from '@/lib/format';

/** The eleven readings of a tank, in table order. */
export const READING_FIELDS = [
  'temperature', 'density', 'level_current', 'volume_current', 'level_water', 'volume_water', 'level_measure',
  'level_water_measure', 'volume_gas_calc', 'volume_gas_measure', 'volume_gas_corr',
] as const satisfies readonly (keyof ShiftData)[];
export type ReadingField = (typeof READING_FIELDS)[number];

/** One row per tank in list order: every value 0 except the computed volume, the tank's balance. */
export function rowsFromTanks(tanks: readonly TankEntity[]): ShiftData[] {
  return tanks.map((tank, i) => ({
    number: i + 1,
    gas: tank.name,
    temperature: 0,
    density: 0,
    level_current: 0,
    volume_current: 0,
    level_water: 0,
    volume_water: 0,
    level_measure: 0,
    level_water_measure: 0,
    volume_gas_calc: Number(tank.balance) || 0,
    volume_gas_measure: 0,
    volume_gas_corr: 0,
    dispensers_data: [],
  }));
}

/** A typed reading; an empty field gives 0. */
export function readingValue(text: string): number {
  if (text.trim() === '') return 0;
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

export type CounterIssue = 'no_open_snapshot' | 'counter_rolled_back';

export interface ShiftCounters {
  shift_volume: number;
  shift_amount: number;
  issue: CounterIssue | null;
}

/** A nozzle's shift volume and amount from its current totals and its row in the opening
 *  readings (searched over every tank by address), for pumps without shift counters. */
export function countersSinceOpening(
  address: string, totalVolume: number, totalAmount: number, dataOpen: readonly ShiftData[] | null | undefined,
): ShiftCounters {
  let opening: ShiftDispenserData | undefined;
  for (const tank of dataOpen ?? []) {
    opening = (tank.dispensers_data ?? []).find((d) => d.nozzle_addres === address);
    if (opening) break;
  }
  if (!opening) return { shift_volume: 0, shift_amount: 0, issue: 'no_open_snapshot' };
  const volume = totalVolume - Number(opening.total_volume);
  const amount = totalAmount - Number(opening.total_amount);
  if (volume < 0 || amount < 0) return { shift_volume: 0, shift_amount: 0, issue: 'counter_rolled_back' };
  return { shift_volume: volume, shift_amount: amount, issue: null };
}

export const COUNTER_ISSUE_TEXT: Record<CounterIssue, string> = {
  no_open_snapshot: 'shift.shift_counter_unavailable',
  counter_rolled_back: 'shift.shift_counter_rolled_back',
};

/** Whole money ("125 000"). */
function groupedMoney(n: number): string {
  return formatMoney(Math.round(n));
}

/** One blocker as the operator reads it: where, then why. */
export function blockerText(b: ShiftCloseBlocker): string {
  const place =
    b.dispenser && b.nozzle !== null && b.nozzle !== undefined
      ? translate('shift.close_blocked.place_nozzle', { dispenser: b.dispenser, nozzle: b.nozzle })
      : b.dispenser
        ? b.dispenser
        : translate('shift.close_blocked.place_order');
  switch (b.reason) {
    case 'Pouring':
      return translate('shift.close_blocked.pouring', { place });
    case 'FuelingOpen':
      return translate('shift.close_blocked.fueling_open', { place });
    default:
      return translate('shift.close_blocked.unpaid', { place, summ: groupedMoney(Number(b.summ)) });
  }
}

/** The toast of a refused close: every blocker, joined by "; ". */
export function blockedCloseText(blockers: readonly ShiftCloseBlocker[]): string {
  return translate('shift.close_blocked.title', { list: blockers.map(blockerText).join('; ') });
}

export interface ShiftListFilters {
  user_id?: string | null;
  date_start?: string | null;
  date_end?: string | null;
}

/** The filter sent with the shift list: only the user (as the opener) and the opening period. */
export function shiftFilterOf(f: ShiftListFilters): ShiftFilter {
  const start = f.date_start ? new Date(`${f.date_start}T00:00:00`) : null;
  const end = f.date_end ? new Date(`${f.date_end}T23:59:59.999`) : null;
  const d_open: [string, string] | null =
    start || end ? [(start ?? new Date(0)).toISOString(), (end ?? new Date('9999-12-31T23:59:59Z')).toISOString()] : null;
  return { id: null, user_open_id: f.user_id || null, user_close_id: null, d_open, d_close: null };
}

export interface MoneyBox {
  key: string;
  label: string;
  /** The kind's money: its lines' costs, taxes included. */
  sum: number;
  /** The part of `sum` that is tax. */
  tax: number;
}

/** The money of a shift by order type, each kind that moved any money or tax. */
export function moneyBoxes(totals: MovementTotals | null | undefined): MoneyBox[] {
  if (!totals) return [];
  const boxes: MoneyBox[] = [
    { key: 'sale', label: 'order.type.sale', sum: totals.saleSum, tax: totals.saleTax },
    { key: 'fuel_sale', label: 'order.type.fuel_sale', sum: totals.saleDispenserSum, tax: totals.saleDispenserTax },
    { key: 'purchase', label: 'order.type.purchase', sum: totals.incomeSum, tax: totals.incomeTax },
    { key: 'return_provider', label: 'order.type.return_provider', sum: totals.outcomeSum, tax: totals.outcomeTax },
    { key: 'customer_return', label: 'order.type.customer_return', sum: totals.returnsSum, tax: totals.returnsTax },
  ];
  return boxes
    .map((b) => ({ ...b, sum: Number(b.sum) || 0, tax: Number(b.tax) || 0 }))
    .filter((b) => b.sum > 0 || b.tax > 0);
}
