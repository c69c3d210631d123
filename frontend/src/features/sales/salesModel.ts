// The home screen's rules, free of React: which order a dispenser works on, the card's tone,
// the primary button, the dose checks before a start, the texts of a refused start, the live
// readout and the pump's error codes.
import type {
  DispenserEntity, DispenserFuelingState, FuelingOrderEntity, NozzleEntity, OrderEntity, PresetLimits, ProtocolCapabilities,
  SettlingState,
} from '@/api/records';
import { can } from '@/features/dispensers/capabilities';
import {
  SETTLE_GRACE_MS, fuelingStateName, isStoppable, type PendingDose, type PumpConfig,
} from '@/features/dispensers/dispenserStore';
import { timeOf } from '@/features/orders/orderModel';

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

export interface DispenserOrder {
  order: OrderEntity;
  /** The fuelling order of the order's fuelling line; none when the order has no such line. */
  fo: FuelingOrderEntity | null;
}

/** The first active order whose fuelling line pours from one of the dispenser's nozzles. */
export function activeOrderOf(orders: OrderEntity[], dispenser: DispenserEntity): DispenserOrder | null {
  const nozzleIds = new Set(dispenser.nozzles.flatMap((n) => (n.id ? [n.id] : [])));
  for (const order of orders) {
    if (!order.fueling_order_item_id) continue;
    const item = order.items.find((i) => i.id === order.fueling_order_item_id);
    const fo = item?.fueling_order ?? null;
    if (fo && nozzleIds.has(fo.nozzle_id)) return { order, fo };
  }
  return null;
}

export type CardTone = 'offline' | 'error' | 'settling' | 'paused' | 'fueling' | 'ready' | 'idle';

export function cardTone(p: {
  online: boolean;
  flags: DispenserFuelingState | null | undefined;
  errorCode: string | null | undefined;
  settling: boolean;
  hasFuelingOrder: boolean;
}): CardTone {
  const name = fuelingStateName(p.flags);
  if (!p.online) return 'offline';
  if (name === 'fault' || p.errorCode) return 'error';
  if (p.settling) return 'settling';
  if (name === 'paused') return 'paused';
  if (name === 'fueling') return 'fueling';
  if (p.hasFuelingOrder || name === 'authorized' || name === 'nozzle_up') return 'ready';
  return 'idle';
}

export type PrimaryAction = 'resume' | 'stop' | 'abort' | 'close' | 'pay' | 'start';

export function primaryAction(p: {
  flags: DispenserFuelingState | null | undefined;
  caps: ProtocolCapabilities | null;
  active: DispenserOrder | null;
}): PrimaryAction {
  const f = p.flags;
  if (f?.start && f.pause && can(p.caps, 'pause_resume')) return 'resume';
  if (f?.start) return 'stop';
  if (isStoppable(fuelingStateName(f), can(p.caps, 'stop_fueling'))) return 'abort';
  if (p.active && (!p.active.fo || !p.active.fo.d_move)) return 'close';
  if (p.active) return 'pay';
  return 'start';
}

/** The pour entry of a card's actions menu, or null: pause where the protocol cannot pause,
 *  stop of a paused pour, resume where the protocol cannot resume, or the start by fuel card. */
export type MenuPourEntry = 'pause_unsupported' | 'stop' | 'resume_unsupported' | 'by_card';

export function menuPourEntry(p: {
  flags: DispenserFuelingState | null | undefined;
  caps: ProtocolCapabilities | null;
  hasActiveOrder: boolean;
  stoppable: boolean;
}): MenuPourEntry | null {
  const f = p.flags;
  const pauseResume = can(p.caps, 'pause_resume');
  if (f?.start && !f.pause && !pauseResume) return 'pause_unsupported';
  if (f?.start && f.pause) return pauseResume ? 'stop' : 'resume_unsupported';
  if (!p.hasActiveOrder && !p.stoppable) return 'by_card';
  return null;
}

/** A card redraws itself this long after its settle window ends. */
export const SETTLE_REDRAW_MS = 50;

/** Milliseconds from `now` until the card's redraw after the settle window, or null outside it. */
export function settleRedrawIn(settling: SettlingState | null | undefined, now: number): number | null {
  const quiet = settling ? timeOf(settling.quiet_until) : 0;
  if (!quiet) return null;
  const left = quiet + SETTLE_GRACE_MS - now;
  return left > 0 ? left + SETTLE_REDRAW_MS : null;
}

/** The 2000 ms after a fuelling order's creation during which "close" stays disabled. */
export const CLOSE_LOCK_MS = 2000;

/** Milliseconds left of the close lock (0 when over or without a fuelling order). */
export function closeLockLeft(fo: FuelingOrderEntity | null | undefined, now: number): number {
  const created = fo?.d_created ? Date.parse(fo.d_created) : NaN;
  if (!Number.isFinite(created)) return 0;
  return Math.max(0, created + CLOSE_LOCK_MS - now);
}

/** A pending dose for a nozzle, shaped like a fuelling order. */
export function makePendingDose(type: 'Volume' | 'Amount', value: number, nozzle: NozzleEntity | null, now: number): PendingDose {
  return {
    id: null,
    preset_type: type,
    preset_volume: type === 'Volume' ? value : 0,
    preset_amount: type === 'Amount' ? value : 0,
    title: nozzle?.tank?.name ?? '',
    d_created: new Date(now).toISOString(),
    nozzle_id: nozzle?.id ?? '',
    fueling_type: 'Regular',
    volume: 0,
    amount: 0,
    order_item_id: '',
    unit_price: 0,
  };
}

export type SankiRefusal = 'config_unknown' | 'not_a_multiple' | 'too_large';

/** Whether a Sanki pump takes a volume dose with its configured decimals. */
export function sankiVolumeCheck(value: number, config: PumpConfig | null | undefined): SankiRefusal | null {
  if (!config || typeof config.volume_dec !== 'number') return 'config_unknown';
  const n = Math.round(value * 100);
  let units: number;
  if (config.volume_dec < 2) {
    const step = 10 ** (2 - config.volume_dec);
    if (n % step !== 0) return 'not_a_multiple';
    units = n / step;
  } else {
    units = n * 10 ** (config.volume_dec - 2);
  }
  return units >= 1_000_000 ? 'too_large' : null;
}

export interface LimitNote {
  kind: 'over_price' | 'over' | 'price';
  max: number;
  price: number;
}

/** The dose-limit alert of a typed volume: over the limit (red) or the price note (amber). */
export function presetLimitNote(volume: number, limits: PresetLimits | null | undefined): LimitNote | null {
  const max = num(limits?.max_volume);
  if (!limits || !(max > 0)) return null;
  const price = num(limits.price);
  if (volume > max + 0.0001) return { kind: limits.reason === 'price' ? 'over_price' : 'over', max, price };
  if (limits.reason === 'price') return { kind: 'price', max, price };
  return null;
}

/** The text (catalogue key or the core's text) a refused start shows. */
export function startFailureText(text: string | null | undefined): string {
  const t = (text ?? '').trim();
  if (!t) return 'dispenser_control.failed_to_start_fueling';
  if (t === 'dispenser_error.shift_is_not_opened') return 'dispenser_control.shift_not_opened';
  if (t === 'dispenser_error.nozzle_has_open_fueling') return 'dispenser_control.nozzle_has_open_fueling';
  if (t === 'dispenser_error.side_has_open_fueling') return 'dispenser_control.side_has_open_fueling';
  const rest = t.startsWith('validation_error.') ? t.slice('validation_error.'.length) : null;
  if (rest && (rest.startsWith('full_tank_') || rest.startsWith('preset_'))) return `dispenser_control.${rest}`;
  return t;
}

export interface Readout {
  volume: number;
  amount: number;
  dose: number;
  doseType: 'Volume' | 'Amount';
  /** 0..1, or null without a dose. */
  progress: number | null;
}

/** The live readout of a pour: the larger of the order's and the pump's figures, and the progress. */
export function readoutOf(fo: FuelingOrderEntity | null | undefined, live: { volume: number; amount: number } | undefined): Readout | null {
  const liveHas = Boolean(live && (live.volume > 0 || live.amount > 0));
  if (!fo && !liveHas) return null;
  const volume = Math.max(num(fo?.volume), live?.volume ?? 0);
  const amount = Math.max(num(fo?.amount), live?.amount ?? 0);
  const doseType = fo?.preset_type === 'Amount' ? 'Amount' : 'Volume';
  const dose = doseType === 'Amount' ? num(fo?.preset_amount) : num(fo?.preset_volume);
  const done = doseType === 'Amount' ? amount : volume;
  return { volume, amount, dose, doseType, progress: dose > 0 ? Math.min(done / dose, 1) : null };
}

/** The clamp toast key after a full-tank start, or null when the pump takes the whole limit. */
export function fullTankClampKey(preset: number, limit: unknown, withContract: boolean): string | null {
  const s = Number(limit);
  if (!Number.isFinite(preset) || !Number.isFinite(s) || limit === null || limit === undefined || limit === '') return null;
  if (!(preset > 0 && preset < s - 0.005)) return null;
  return withContract ? 'dispenser_control.full_tank_clamped_contract' : 'dispenser_control.full_tank_clamped';
}

export type Severity = 'warning' | 'error' | 'critical';

export interface ErrorCodeInfo {
  code: string;
  clear: boolean;
  needsNozzleDown: boolean;
  severity: Severity;
}

const E = (code: string, clear: boolean, needsNozzleDown: boolean, severity: Severity): ErrorCodeInfo => ({ code, clear, needsNozzleDown, severity });

/** The pump's error codes by variant name. */
export const ERROR_CODES: Record<string, ErrorCodeInfo> = {
  E01Sensor: E('E01', false, false, 'error'),
  E02NoOilFotAs: E('E02', true, true, 'error'),
  E03NoOilFotDf: E('E03', false, false, 'error'),
  E04SensorSpeedOverflow: E('E04', true, true, 'error'),
  E05TotVolOver: E('E05', true, false, 'critical'),
  E06TotAmountOver: E('E06', true, false, 'critical'),
  E07MechTotalizer: E('E07', false, false, 'error'),
  E08BatteryVoltage: E('E08', true, false, 'warning'),
  E09InductiveSensorIsNotWorking: E('E09', false, false, 'error'),
  E10IdCardProblem: E('E10', true, false, 'warning'),
  E11IllegalPreset: E('E11', false, false, 'warning'),
  E12SingleRefuAmountToMax: E('E12', true, false, 'warning'),
  E13SingleRefuVolToMax: E('E13', true, false, 'warning'),
  E14AnotherGunIsRefueling: E('E14', true, false, 'warning'),
  E15AnotherKbSetParams: E('E15', true, false, 'warning'),
  E16NumbOfRefTimesOver: E('E16', true, false, 'critical'),
  E17DispLocketInpPsw: E('E17', false, false, 'critical'),
  E18PulserSettingsLocked: E('E18', false, false, 'error'),
  E19CashSystemIsLocked: E('E19', true, false, 'critical'),
  E20FramError: E('E20', false, false, 'critical'),
  E21FlashError: E('E21', true, false, 'critical'),
  E22OverflowRate: E('E22', false, false, 'error'),
  E23OverFlow: E('E23', true, true, 'error'),
  E24OilCodeDoesNotMatch: E('E24', true, false, 'warning'),
  E25IcCardAbnormality: E('E25', true, false, 'warning'),
  E26CommunicationError: E('E26', true, false, 'error'),
  E27NowOffDuty: E('E27', true, false, 'warning'),
  E28CommunicationUnderControlMode: E('E28', false, false, 'warning'),
  E29DispLockDueTime: E('E29', true, false, 'critical'),
  E30DispLockDueStageTime: E('E30', true, false, 'critical'),
  E31DispLockDueVolumeOrAmount: E('E31', true, false, 'critical'),
  E32GunUpEnterMenu: E('E32', false, false, 'warning'),
};

/** Whether "CLR" is offered for a code with the nozzle as it hangs. */
export function clearOffered(info: ErrorCodeInfo | undefined, nozzleDown: boolean): boolean {
  return Boolean(info?.clear && (!info.needsNozzleDown || nozzleDown));
}

/** The Sale price with the latest start time among a product's prices, as a number (0 when unset). */
export function latestSalePrice(prices: { price_type?: string; start_time?: string; value?: unknown }[] | null | undefined): number {
  let best: { start_time?: string; value?: unknown } | null = null;
  for (const p of prices ?? []) {
    if (p.price_type !== 'Sale') continue;
    if (!best || String(p.start_time ?? '') > String(best.start_time ?? '')) best = p;
  }
  return best ? num(best.value) : 0;
}

/** The nozzle a Sanki configuration read goes to: the one with an id and the lowest address. */
export function lowestNozzle(d: DispenserEntity): NozzleEntity | null {
  let low: NozzleEntity | null = null;
  for (const n of d.nozzles) if (n.id && (!low || n.address < low.address)) low = n;
  return low;
}
