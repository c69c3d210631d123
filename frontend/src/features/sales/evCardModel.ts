// The figures of the EV charger card: the live power, energy, cost and battery level of a
// session, its progress towards the preset and the time left, and the preset a start sends.
// Pure functions of the fuelling order, the meter value and the price, so the card only draws.
import type { FuelingOrderEntity, PresetType } from '@/api/records';

/** The battery the state-of-charge estimate assumes, in kWh. */
export const EV_BATTERY_KWH = 50;

export interface EvMeter {
  power_w?: number | null;
  energy_consumed_wh?: number | null;
  soc?: number | null;
}

export interface EvFigures {
  powerKw: number;
  energyKwh: number;
  /** The tile's cost: the larger of the order's amount and energy × price. */
  cost: number;
  soc: number | null;
  progress: number;
  minutesLeft: number | null;
}

const positive = (n: unknown): number => {
  const v = Number(n);
  return Number.isFinite(v) && v > 0 ? v : 0;
};

/** The target state of charge of a "Soc" session (kept apart from the energy preset). */
export function socTarget(fo: Pick<FuelingOrderEntity, 'preset_soc' | 'preset_volume'>): number {
  return positive(fo.preset_soc ?? fo.preset_volume);
}

export function evFigures(fo: FuelingOrderEntity | null, meter: EvMeter | null, price: number): EvFigures {
  const powerKw = Math.max(0, Number(meter?.power_w ?? 0) / 1000) || 0;
  const energyKwh = Math.max(positive(fo?.volume), positive(meter?.energy_consumed_wh) / 1000);
  const byEnergy = energyKwh * positive(price);
  const cost = Math.max(positive(fo?.amount), byEnergy);
  const progressCost = positive(fo?.amount) > 0 ? positive(fo?.amount) : byEnergy;
  const rawSoc = meter?.soc ?? fo?.soc_percent;
  const soc = rawSoc === null || rawSoc === undefined || !Number.isFinite(Number(rawSoc)) ? null : Math.min(100, Math.max(0, Number(rawSoc)));
  return {
    powerKw,
    energyKwh,
    cost,
    soc,
    progress: fo ? progressOf(fo, soc, progressCost, energyKwh) : 0,
    minutesLeft: fo ? minutesLeftOf(fo, soc, energyKwh, powerKw, positive(price)) : null,
  };
}

function progressOf(fo: FuelingOrderEntity, soc: number | null, cost: number, energy: number): number {
  const target = socTarget(fo);
  if (fo.preset_type === 'Soc' && target > 0 && soc !== null) return Math.min((soc / target) * 100, 100);
  if (fo.preset_type === 'Amount' && positive(fo.preset_amount) > 0) return Math.min((cost / fo.preset_amount) * 100, 100);
  if (fo.preset_type !== 'Soc' && positive(fo.preset_volume) > 0) return Math.min((energy / fo.preset_volume) * 100, 100);
  return 0;
}

function minutesLeftOf(fo: FuelingOrderEntity, soc: number | null, energy: number, powerKw: number, price: number): number | null {
  if (powerKw <= 0.1) return null;
  const target = socTarget(fo);
  if (fo.preset_type === 'Soc' && target > 0 && soc !== null) {
    const left = target - soc;
    if (left <= 0) return 0;
    if (energy > 0.05 && soc > 0) return Math.ceil((((left / 100) * EV_BATTERY_KWH) / powerKw) * 60);
    return null;
  }
  if (fo.preset_type !== 'Soc' && fo.preset_type !== 'Amount' && positive(fo.preset_volume) > 0) {
    const left = fo.preset_volume - energy;
    return left <= 0 ? 0 : Math.ceil((left / powerKw) * 60);
  }
  if (fo.preset_type === 'Amount' && positive(fo.preset_amount) > 0 && price > 0) {
    const left = fo.preset_amount / price - energy;
    return left <= 0 ? 0 : Math.ceil((left / powerKw) * 60);
  }
  return null;
}

/** The time left as the card shows it: the catalogue key and its values. */
export function etaText(minutes: number): { key: string; values?: Record<string, number>; approx: boolean } {
  if (minutes <= 0) return { key: 'csms.eta_done', approx: false };
  if (minutes < 60) return { key: 'common.duration_m', values: { m: minutes }, approx: true };
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? { key: 'common.duration_h', values: { h }, approx: true } : { key: 'common.duration_hm', values: { h, m }, approx: true };
}

export interface EvLimits {
  energy: number;
  amount: number;
  soc: number;
}

/** One limit entered: the target capped at 100; a value above 0 clears the other two. */
export function withLimit(limits: EvLimits, which: keyof EvLimits, value: number): EvLimits {
  const v = Math.max(0, Number.isFinite(value) ? value : 0);
  const capped = which === 'soc' ? Math.min(v, 100) : v;
  if (capped <= 0) return { ...limits, [which]: capped };
  return { energy: 0, amount: 0, soc: 0, [which]: capped };
}

/** The preset a start sends: the target SoC first, then the energy, then the amount. */
export function presetOf(limits: EvLimits): { preset_type: PresetType; preset_value: number } {
  if (limits.soc > 0) return { preset_type: 'Soc', preset_value: limits.soc };
  if (limits.energy > 0) return { preset_type: 'Energy', preset_value: limits.energy };
  if (limits.amount > 0) return { preset_type: 'Amount', preset_value: limits.amount };
  return { preset_type: 'Volume', preset_value: 0 };
}

/** A failure's text as the card shows it: "dispenser_error." dropped, an empty one unknown. */
export function evFailureText(message: string): string {
  const text = message.startsWith('dispenser_error.') ? message.slice('dispenser_error.'.length) : message;
  return text || 'error.unknown_error';
}
