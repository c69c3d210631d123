// The EV overview's figures from the charge points as the live store holds them: the counts,
// the station badges (the first few by name, the rest as a number) and the one alert shown.
import type { CsmsChargePoint } from '@/api/records';
import { pointCounts } from '@/features/ev/chargePointModel';

/** How many charge points are named as badges on the overview. */
export const BADGE_LIMIT = 8;

export type DashboardAlert = { kind: 'faulted'; count: number } | { kind: 'offline'; count: number } | { kind: 'ok' };

export interface DashboardFigures {
  total: number;
  online: number;
  offline: number;
  charging: number;
  badges: { identity: string; online: boolean }[];
  /** Charge points beyond the badges. */
  more: number;
  alert: DashboardAlert;
}

export function dashboardFigures(points: CsmsChargePoint[]): DashboardFigures {
  const counts = pointCounts(points);
  const offline = points.length - counts.online;
  const alert: DashboardAlert =
    counts.faulted > 0 ? { kind: 'faulted', count: counts.faulted } : offline > 0 ? { kind: 'offline', count: offline } : { kind: 'ok' };
  return {
    total: points.length,
    online: counts.online,
    offline,
    charging: counts.charging,
    badges: points.slice(0, BADGE_LIMIT).map((p) => ({ identity: p.identity, online: p.is_online })),
    more: Math.max(0, points.length - BADGE_LIMIT),
    alert,
  };
}
