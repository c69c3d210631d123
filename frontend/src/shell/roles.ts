// Who may open what: the role map, the role check and the menu filter. The permission key of a
// menu URL comes from the route table (the guard of the route at that URL).
import type { RoleType } from '@/api/records';
import { routeEntries } from '@/app/routeTable';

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

/** The keys guarding the EV routes of the route table. */
export function isEvKey(key: string): boolean {
  return routeEntries().some(([, r]) => r.ev === true && r.guard === key);
}

/** True when `key` is in the role map and one of `roles` is listed for it. */
export function hasPermission(roles: readonly string[] | null | undefined, key: string): boolean {
  const allowed = (ROLE_MAP as Record<string, readonly string[] | undefined>)[key];
  if (!allowed || !roles) return false;
  return roles.some((r) => allowed.includes(r));
}

let urlKeys: Map<string, string> | null = null;

/** The permission key of a menu URL: the role-checked guard of the route at that URL, or none. */
export function menuKeyForUrl(url: string): string | undefined {
  if (!urlKeys) {
    urlKeys = new Map();
    for (const [, r] of routeEntries()) if (r.guard && r.guard in ROLE_MAP) urlKeys.set(trimSlash(r.path), r.guard);
  }
  return urlKeys.get(trimSlash(url));
}

function trimSlash(url: string): string {
  return url.length > 1 && url.endsWith('/') ? url.slice(0, -1) : url;
}

export interface MenuItem {
  title: string;
  url: string;
}
export interface MenuGroup {
  title: string;
  icon: string;
  items: MenuItem[];
}

/** Items the roles may see; groups left empty are dropped. */
export function filterMenu(menu: MenuGroup[], roles: readonly string[] | null | undefined): MenuGroup[] {
  return menu
    .map((g) => ({
      ...g,
      items: g.items.filter((i) => {
        const key = menuKeyForUrl(i.url);
        return key !== undefined && hasPermission(roles, key);
      }),
    }))
    .filter((g) => g.items.length > 0);
}
