// Who may open what: the role map, the role check and the menu filter.
import type { RoleType } from '@/api/types';

const ALL4: RoleType[] = ['Administrator', 'Manager', 'Seller', 'Operator'];
const AMO: RoleType[] = ['Administrator', 'Manager', 'Operator'];
const AMS: RoleType[] = ['Administrator', 'Manager', 'Seller'];
const AM: RoleType[] = ['Administrator', 'Manager'];
const A: RoleType[] = ['Administrator'];

export const ROLE_MAP: Record<string, RoleType[]> = {
  home: ALL4, shifts: ALL4, orders: ALL4, cards: ALL4, fuel_sale: ALL4, client_report: ALL4,
  tank_monitoring: AMO, fuel_movements: AMO, contract_report: AMO,
  clients: AMS, summary: AMS, shift_report: AMS, product_report: AMS, movements_report: AMS,
  contracts: AM, tax_report: AM, dispensers: AM, tanks: AM, products: AM, discounts: AM, dispenser_ports: AM,
  groups: AM, cameras: AM, taxes: AM, units: AM, marks: AM, warehouses: AM,
  users: A, settings: A,
  profile: ['Administrator', 'Manager', 'Seller', 'Operator', 'Remote'],
};

export const EV_KEYS = new Set([
  'ev_stations', 'ev_station_detail', 'ev_id_tags', 'ev_analytics', 'ev_transactions', 'ev_monitoring', 'ev_api_keys',
]);

export function isEvKey(key: string): boolean {
  return EV_KEYS.has(key) || key === 'ev_dashboard';
}

/** True when `key` is known and one of `roles` is listed for it. */
export function hasPermission(roles: readonly string[] | null | undefined, key: string): boolean {
  const allowed = ROLE_MAP[key];
  if (!allowed || !roles) return false;
  return roles.some((r) => (allowed as string[]).includes(r));
}

const URL_KEYS: Record<string, string> = {
  '/': 'home', '/tank_monitoring': 'tank_monitoring', '/shift': 'shifts', '/orders': 'orders',
  '/contracts': 'contracts', '/clients': 'clients', '/cards': 'cards', '/summary': 'summary',
  '/shift_report': 'shift_report', '/product_report': 'product_report', '/movements_report': 'movements_report',
  '/fuel_movements': 'fuel_movements', '/fuel_sale': 'fuel_sale', '/client_report': 'client_report',
  '/dispensers': 'dispensers', '/tanks': 'tanks', '/products': 'products', '/discounts': 'discounts',
  '/user': 'users', '/dispenser_ports': 'dispenser_ports', '/groups': 'groups', '/cameras': 'cameras',
  '/taxes': 'taxes', '/units': 'units', '/marks': 'marks', '/settings': 'settings', '/profile': 'profile',
};

/** The permission key of a menu URL, or none. */
export function menuKeyForUrl(url: string): string | undefined {
  const bare = url.length > 1 && url.endsWith('/') ? url.slice(0, -1) : url;
  return URL_KEYS[bare];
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
