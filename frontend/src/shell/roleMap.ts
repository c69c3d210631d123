// The role map: each permission key with the roles that may open what it guards, the EV screens'
// keys, and the role check. A leaf: the route list (shell/routeList) and the role rules
// (shell/roles) read it, and it reads neither.
import type { RoleType } from '@/api/records';

const ALL4 = ['Administrator', 'Manager', 'Seller', 'Operator'] as const satisfies readonly RoleType[];
const AMO = ['Administrator', 'Manager', 'Operator'] as const satisfies readonly RoleType[];
const AMS = ['Administrator', 'Manager', 'Seller'] as const satisfies readonly RoleType[];
const AM = ['Administrator', 'Manager'] as const satisfies readonly RoleType[];
const A = ['Administrator'] as const satisfies readonly RoleType[];

/** Permission key → the roles that may open what it guards (screens check some keys of their own). */
export const ROLE_MAP = {
  home: ALL4, shifts: ALL4, orders: ALL4, cards: ALL4, fuel_sale: ALL4, client_report: ALL4,
  tank_monitoring: AMO, fuel_movements: AMO, contract_report: AMO,
  clients: AMS, summary: AMS, shift_report: AMS, product_report: AMS, movements_report: AMS,
  contracts: AM, tax_report: AM, dispensers: AM, tanks: AM, products: AM, discounts: AM, dispenser_ports: AM,
  groups: AM, cameras: AM, taxes: AM, units: AM, marks: AM, warehouses: AM,
  users: A, settings: A,
  profile: ['Administrator', 'Manager', 'Seller', 'Operator', 'Remote'],
} as const satisfies Record<string, readonly RoleType[]>;

export type RoleKey = keyof typeof ROLE_MAP;

/** The EV screens' keys: outside "csms" mode always refused, inside it open without a login. */
export type EvKey =
  | 'ev_dashboard'
  | 'ev_stations'
  | 'ev_station_detail'
  | 'ev_id_tags'
  | 'ev_analytics'
  | 'ev_transactions'
  | 'ev_monitoring'
  | 'ev_api_keys';

export type PermissionKey = RoleKey | EvKey;

/** True when `key` is in the role map and one of `roles` is listed for it. */
export function hasPermission(roles: readonly string[] | null | undefined, key: string): boolean {
  const allowed = (ROLE_MAP as Record<string, readonly string[] | undefined>)[key];
  if (!allowed || !roles) return false;
  return roles.some((r) => allowed.includes(r));
}
