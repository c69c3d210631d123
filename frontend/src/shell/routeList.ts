// The route list: each route's name, path, frame, guard, menu title and session rule. A leaf
// that the path helper (shell/paths), the role rules (shell/roles), the menus (shell/menus) and
// the screens read; the route table (app/routeTable) adds the screen of each route, so that no
// screen reaches the table of every screen through the paths it navigates by.
import type { PermissionKey } from '@/shell/roleMap';

export interface RouteInfo {
  /** The whole path: "/" and the route's piece; every piece ends with "/" ("/test-print" aside). */
  readonly path: string;
  /** Inside the main frame (sidebar, header, bottom bar) or in a bare container. */
  readonly layout: 'frame' | 'bare';
  /** The permission key the route guard checks; none: no guard. */
  readonly guard?: PermissionKey | undefined;
  /** The EV screens: open only in "csms" mode, where the charging-service session stands for the login. */
  readonly ev?: boolean | undefined;
  /** Also waits for the session restore and goes to the login without a user. */
  readonly session?: boolean | undefined;
  /** Catalogue key of the route's menu entry. */
  readonly title?: string | undefined;
}

/** A row of the main frame. */
const frame = <P extends string, G extends PermissionKey | undefined>(
  path: P,
  guard: G,
  title?: string,
  more: Pick<RouteInfo, 'ev' | 'session'> = {},
) => ({ path, layout: 'frame' as const, guard, title, ...more });

export const ROUTE_LIST = {
  page404: { path: '/404/', layout: 'frame' },
  accessDenied: { path: '/access-denied/', layout: 'frame' },
  more: frame('/more/', undefined, 'common.more'),
  profile: frame('/profile/', 'profile'),
  home: frame('/', 'home', 'menu.main.dispensers', { session: true }),
  tankMonitoring: frame('/tank_monitoring/', 'tank_monitoring', 'menu.main.tanks'),
  reports: frame('/reports/', undefined, 'menu.report.title'),
  shift: frame('/shift/', 'shifts', 'menu.main.shifts'),
  orders: frame('/orders/', 'orders', 'menu.main.orders'),
  contracts: frame('/contracts/', 'contracts', 'menu.main.contracts'),
  clients: frame('/clients/', 'clients', 'menu.main.clients'),
  cards: frame('/cards/', 'cards', 'menu.main.cards'),
  users: frame('/user/', 'users', 'menu.dictionary.users'),
  discounts: frame('/discounts/', 'discounts', 'menu.dictionary.discounts'),
  groups: frame('/groups/', 'groups', 'menu.dictionary.groups'),
  products: frame('/products/', 'products', 'menu.dictionary.products'),
  dispenserPorts: frame('/dispenser_ports/', 'dispenser_ports', 'menu.dictionary.dispenser_ports'),
  dispensers: frame('/dispensers/', 'dispensers', 'menu.dictionary.dispensers'),
  tanks: frame('/tanks/', 'tanks', 'menu.dictionary.tanks'),
  marks: frame('/marks/', 'marks', 'menu.dictionary.marks'),
  units: frame('/units/', 'units', 'menu.dictionary.units'),
  cameras: frame('/cameras/', 'cameras', 'menu.dictionary.cameras'),
  taxes: frame('/taxes/', 'taxes', 'menu.dictionary.taxes'),
  warehouse: frame('/warehouse/', 'warehouses', 'menu.warehouse.title', { session: true }),
  settings: frame('/settings/', 'settings', 'menu.nav.settings'),
  testPrint: frame('/test-print', undefined),
  summary: frame('/summary/', 'summary', 'menu.report.summary'),
  shiftReport: frame('/shift_report/', 'shift_report', 'menu.report.shift_report'),
  productReport: frame('/product_report/', 'product_report', 'menu.report.product_report'),
  movementsReport: frame('/movements_report/', 'movements_report', 'menu.report.product_movements'),
  fuelMovements: frame('/fuel_movements/', 'fuel_movements', 'menu.report.fuel_movements'),
  fuelSale: frame('/fuel_sale/', 'fuel_sale', 'menu.report.fuel_sale'),
  clientReport: frame('/client_report/', 'client_report', 'menu.report.client_report'),
  evDashboard: frame('/ev-dashboard/', 'ev_dashboard', 'menu.ev.dashboard', { ev: true }),
  evStations: frame('/ev-stations/', 'ev_stations', 'menu.ev.stations', { ev: true }),
  evStation: frame('/ev-stations/:id/', 'ev_station_detail', undefined, { ev: true }),
  evIdTags: frame('/ev-id-tags/', 'ev_id_tags', 'menu.ev.id_tags', { ev: true }),
  evAnalytics: frame('/ev-analytics/', 'ev_analytics', 'menu.ev.analytics', { ev: true }),
  evTransactions: frame('/ev-transactions/', 'ev_transactions', 'menu.ev.transactions', { ev: true }),
  evMonitoring: frame('/ev-monitoring/', 'ev_monitoring', 'menu.ev.monitoring', { ev: true }),
  evApiKeys: frame('/ev-api-keys/', 'ev_api_keys', 'menu.ev.api_keys', { ev: true }),
  dispenserMonitor: { path: '/dispenser-monitor/', layout: 'bare', guard: 'home' },
  login: { path: '/login/', layout: 'bare' },
  csmsLogin: { path: '/csms-login/', layout: 'bare' },
} as const satisfies Record<string, RouteInfo>;

export type RouteName = keyof typeof ROUTE_LIST;

/** The rows in list order, with their names. */
export function routeEntries(): [RouteName, RouteInfo][] {
  return Object.entries(ROUTE_LIST) as [RouteName, RouteInfo][];
}
