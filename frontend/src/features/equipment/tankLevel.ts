// The figures of a tank monitoring card: the level shown (the sensor's when it reads above 0,
// else the level computed from the product's balance), the fill percentage and free space
// against the capacity, the status tone and the warning, and the sensor/computed mismatch.
import type { TankEntity } from '@/api/records';

export type TankTone = 'green' | 'blue' | 'amber' | 'red';
export type TankStatus = 'optimal' | 'good' | 'low' | 'critical';
export type TankWarning = 'no_capacity' | 'critical_level' | 'low_level';

export interface TankLevel {
  sensor: number;
  computed: number;
  capacity: number;
  shown: number;
  percent: number | null;
  free: number | null;
  tone: TankTone;
  status: TankStatus | null;
  warning: TankWarning | null;
  /** The computed level's percentage when both levels read and differ. */
  computedPercent: number | null;
  /** The absolute difference when it exceeds 2 % of the capacity. */
  mismatch: number | null;
}

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

/** A tank of electricity: the grid, with no level. */
export function isVirtualSource(tank: TankEntity): boolean {
  return tank.product?.product_type === 'Electricity';
}

export function tankLevel(tank: TankEntity): TankLevel {
  const sensor = num(tank.balance);
  const computed = num(tank.product?.balance);
  const capacity = num(tank.volume_max);
  const shown = sensor > 0 ? sensor : computed;
  const percent = capacity > 0 ? Math.max(0, Math.round((shown / capacity) * 100)) : null;
  const free = capacity > 0 ? Math.max(0, capacity - shown) : null;
  let tone: TankTone = 'amber';
  let status: TankStatus | null = null;
  if (percent !== null) {
    if (percent > 75) [tone, status] = ['green', 'optimal'];
    else if (percent > 50) [tone, status] = ['blue', 'good'];
    else if (percent > 25) [tone, status] = ['amber', 'low'];
    else [tone, status] = ['red', 'critical'];
  }
  let warning: TankWarning | null = null;
  if (percent === null) warning = 'no_capacity';
  else if (percent <= 10) warning = 'critical_level';
  else if (percent <= 25) warning = 'low_level';
  const both = capacity > 0 && sensor > 0 && computed > 0;
  const computedPercent = both && sensor !== computed ? Math.max(0, Math.round((computed / capacity) * 100)) : null;
  const difference = Math.abs(sensor - computed);
  const mismatch = both && difference > capacity * 0.02 ? difference : null;
  return { sensor, computed, capacity, shown, percent, free, tone, status, warning, computedPercent, mismatch };
}
