// One row of the dispenser monitor: the order a dispenser works on, the nozzle to show, its
// status, figures, dose, progress and discount, derived from the stores at the time of asking.
import type { DispenserEntity, FuelingOrderEntity, NozzleEntity, OrderEntity, OrderItemEntity } from '@/api/records';
import { fuelingStateName, inSettleWindow, type LiveFigures } from '@/features/dispensers/dispenserStore';

export type MonitorStatus = 'offline' | 'error' | 'settling' | 'paused' | 'fueling' | 'authorized' | 'nozzle_up' | 'ready' | 'idle';

export const MONITOR_COLUMNS = ['name', 'status', 'product', 'price', 'preset', 'volume', 'amount', 'discount', 'progress'] as const;
export type MonitorColumn = (typeof MONITOR_COLUMNS)[number];
export const DEFAULT_MONITOR_COLUMNS: MonitorColumn[] = ['name', 'product', 'volume', 'amount', 'price'];
export const NUMERIC_MONITOR_COLUMNS = new Set<MonitorColumn>(['price', 'preset', 'volume', 'amount', 'discount', 'progress']);

/** The visible columns: the stored keys that are known, each once and in their stored order;
 *  nothing stored: the default list; nothing left: the name alone. */
export function monitorColumns(stored: readonly string[] | undefined): MonitorColumn[] {
  if (!Array.isArray(stored)) return DEFAULT_MONITOR_COLUMNS;
  const list: readonly unknown[] = stored;
  const known = [...new Set(list)].filter((k): k is MonitorColumn => (MONITOR_COLUMNS as readonly unknown[]).includes(k));
  return known.length > 0 ? known : ['name'];
}

export interface MonitorRow {
  dispenser: DispenserEntity;
  online: boolean;
  nozzle: NozzleEntity | null;
  status: MonitorStatus;
  volume: number | null;
  amount: number | null;
  dose: { type: 'Volume' | 'Amount'; value: number } | null;
  progress: number | null;
  discount: number;
  discountNames: string[];
}

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

function fuelingLine(orders: OrderEntity[], nozzleIds: Set<string>): { item: OrderItemEntity; fo: FuelingOrderEntity } | null {
  for (const o of orders) {
    if (!o.fueling_order_item_id) continue;
    const item = o.items.find((i) => i.id === o.fueling_order_item_id);
    if (item?.fueling_order && nozzleIds.has(item.fueling_order.nozzle_id)) return { item, fo: item.fueling_order };
  }
  return null;
}

export function monitorRow(p: {
  dispenser: DispenserEntity;
  orders: OrderEntity[];
  live: LiveFigures | undefined;
  online: boolean;
  /** The main window's selection map; undefined when none arrived. */
  selection: Record<string, string | null> | undefined;
  now: number;
}): MonitorRow {
  const d = p.dispenser;
  const nozzleIds = new Set(d.nozzles.flatMap((n) => (n.id ? [n.id] : [])));
  const line = fuelingLine(p.orders, nozzleIds);
  const fo = line?.fo ?? null;
  const fromMain = d.id && p.selection && d.id in p.selection ? p.selection[d.id] : undefined;
  const wanted = fo?.nozzle_id ?? (fromMain !== undefined ? fromMain : d.selected_nozzle_id);
  const nozzle = d.nozzles.find((n) => n.id === wanted) ?? d.nozzles[0] ?? null;
  const name = fuelingStateName(d.fueling_state);
  let status: MonitorStatus;
  if (!p.online) status = 'offline';
  else if (name === 'fault' || d.error) status = 'error';
  else if (inSettleWindow(d.settling, p.now)) status = 'settling';
  else if (name === 'paused' || name === 'fueling' || name === 'authorized' || name === 'nozzle_up') status = name;
  else status = fo ? 'ready' : 'idle';
  const liveHas = Boolean(p.live && (p.live.volume > 0 || p.live.amount > 0));
  const volume = fo || liveHas ? Math.max(num(fo?.volume), p.live?.volume ?? 0) : null;
  const amount = fo || liveHas ? Math.max(num(fo?.amount), p.live?.amount ?? 0) : null;
  const type = fo?.preset_type === 'Amount' ? 'Amount' : 'Volume';
  const doseValue = fo ? (type === 'Amount' ? num(fo.preset_amount) : num(fo.preset_volume)) : 0;
  const dose = doseValue > 0 ? { type, value: doseValue } as const : null;
  const done = type === 'Amount' ? amount : volume;
  const progress = dose && done !== null ? Math.min(done / dose.value, 1) : null;
  return {
    dispenser: d,
    online: p.online,
    nozzle,
    status,
    volume,
    amount,
    dose,
    progress,
    discount: num(line?.item.discount),
    discountNames: (line?.item.discounts ?? []).map((x) => x.name),
  };
}

/** The selection map the main window publishes: dispenser id → selected nozzle id. */
export function selectionMap(list: DispenserEntity[]): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const d of list) if (d.id) out[d.id] = d.selected_nozzle_id ?? null;
  return out;
}
