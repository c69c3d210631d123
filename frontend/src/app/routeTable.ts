// The one route table. The router (shell/AppRoutes), the path helper (shell/paths), the
// permission key of a menu URL (shell/roles) and the menus (shell/menus) are all made from it.
// A new screen is one row here and one export in its feature's screens module.
//
// Every screen is loaded on first use from its area's chunk (`features/<area>/screens`), except
// the three the router shows before any frame exists: the login, not-found and access-denied
// screens, which come with the entry module.
import type { PermissionKey } from '@/shell/roles';

/** A module of screens; each area's chunk is loaded once, whoever asks first. */
export type ScreenModule = Record<string, unknown>;
export type ScreenLoader = () => Promise<ScreenModule>;

export const SCREEN_CHUNKS = {
  frame: () => import('@/shell/MainLayout'),
  more: () => import('@/shell/MorePage'),
  profile: () => import('@/shell/ProfilePage'),
  sales: () => import('@/features/sales/screens'),
  equipment: () => import('@/features/equipment/screens'),
  reports: () => import('@/features/reports/screens'),
  shifts: () => import('@/features/shifts/screens'),
  orders: () => import('@/features/orders/screens'),
  clients: () => import('@/features/clients/screens'),
  contracts: () => import('@/features/contracts/screens'),
  users: () => import('@/features/users/screens'),
  discounts: () => import('@/features/discounts/screens'),
  catalogue: () => import('@/features/catalogue/screens'),
  dispensers: () => import('@/features/dispensers/screens'),
  settings: () => import('@/features/settings/screens'),
  ev: () => import('@/features/ev/screens'),
} satisfies Record<string, ScreenLoader>;

export type ScreenChunk = keyof typeof SCREEN_CHUNKS;

/** Screens that come with the entry module (shell/LoginPage, shell/ErrorPages). */
export type EagerScreen = 'login' | 'notFound' | 'accessDenied';

export interface RouteDef {
  /** The whole path: "/" and the route's piece; every piece ends with "/" ("/test-print" aside). */
  readonly path: string;
  /** Inside the main frame (sidebar, header, bottom bar) or in a bare container. */
  readonly layout: 'frame' | 'bare';
  /** A lazily loaded screen: its area's chunk and its export there; or an eager one. */
  readonly screen: readonly [ScreenChunk, string] | EagerScreen;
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
  screen: readonly [ScreenChunk, string],
  guard: G,
  title?: string,
  more: Pick<RouteDef, 'ev' | 'session'> = {},
) => ({ path, layout: 'frame' as const, screen, guard, title, ...more });

export const ROUTES = {
  page404: { path: '/404/', layout: 'frame', screen: 'notFound' },
  accessDenied: { path: '/access-denied/', layout: 'frame', screen: 'accessDenied' },
  more: frame('/more/', ['more', 'MorePage'], undefined, 'common.more'),
  profile: frame('/profile/', ['profile', 'ProfilePage'], 'profile'),
  home: frame('/', ['sales', 'HomePage'], 'home', 'menu.main.dispensers', { session: true }),
  tankMonitoring: frame('/tank_monitoring/', ['equipment', 'TankMonitoringPage'], 'tank_monitoring', 'menu.main.tanks'),
  reports: frame('/reports/', ['reports', 'ReportsPage'], undefined, 'menu.report.title'),
  shift: frame('/shift/', ['shifts', 'ShiftPage'], 'shifts', 'menu.main.shifts'),
  orders: frame('/orders/', ['orders', 'OrderPage'], 'orders', 'menu.main.orders'),
  contracts: frame('/contracts/', ['contracts', 'ContractPage'], 'contracts', 'menu.main.contracts'),
  clients: frame('/clients/', ['clients', 'ClientPage'], 'clients', 'menu.main.clients'),
  cards: frame('/cards/', ['clients', 'CardPage'], 'cards', 'menu.main.cards'),
  users: frame('/user/', ['users', 'UserPage'], 'users', 'menu.dictionary.users'),
  discounts: frame('/discounts/', ['discounts', 'DiscountPage'], 'discounts', 'menu.dictionary.discounts'),
  groups: frame('/groups/', ['catalogue', 'GroupPage'], 'groups', 'menu.dictionary.groups'),
  products: frame('/products/', ['catalogue', 'ProductPage'], 'products', 'menu.dictionary.products'),
  dispenserPorts: frame('/dispenser_ports/', ['equipment', 'DispenserPortPage'], 'dispenser_ports', 'menu.dictionary.dispenser_ports'),
  dispensers: frame('/dispensers/', ['dispensers', 'DispenserPage'], 'dispensers', 'menu.dictionary.dispensers'),
  tanks: frame('/tanks/', ['equipment', 'TankPage'], 'tanks', 'menu.dictionary.tanks'),
  marks: frame('/marks/', ['catalogue', 'MarkPage'], 'marks', 'menu.dictionary.marks'),
  units: frame('/units/', ['catalogue', 'UnitPage'], 'units', 'menu.dictionary.units'),
  cameras: frame('/cameras/', ['equipment', 'CameraPage'], 'cameras', 'menu.dictionary.cameras'),
  taxes: frame('/taxes/', ['catalogue', 'TaxPage'], 'taxes', 'menu.dictionary.taxes'),
  warehouse: frame('/warehouse/', ['catalogue', 'WarehousePage'], 'warehouses', 'menu.warehouse.title', { session: true }),
  settings: frame('/settings/', ['settings', 'SettingsPage'], 'settings', 'menu.nav.settings'),
  testPrint: frame('/test-print', ['orders', 'TestPrintPage'], undefined),
  summary: frame('/summary/', ['reports', 'SummaryReportPage'], 'summary', 'menu.report.summary'),
  shiftReport: frame('/shift_report/', ['reports', 'ShiftReportPage'], 'shift_report', 'menu.report.shift_report'),
  productReport: frame('/product_report/', ['reports', 'ProductBalancePage'], 'product_report', 'menu.report.product_report'),
  movementsReport: frame('/movements_report/', ['reports', 'MovementsReportPage'], 'movements_report', 'menu.report.product_movements'),
  fuelMovements: frame('/fuel_movements/', ['reports', 'FuelMovementsReportPage'], 'fuel_movements', 'menu.report.fuel_movements'),
  fuelSale: frame('/fuel_sale/', ['reports', 'FuelSaleReportPage'], 'fuel_sale', 'menu.report.fuel_sale'),
  clientReport: frame('/client_report/', ['reports', 'ClientsContractsPage'], 'client_report', 'menu.report.client_report'),
  evDashboard: frame('/ev-dashboard/', ['ev', 'EvDashboardPage'], 'ev_dashboard', 'menu.ev.dashboard', { ev: true }),
  evStations: frame('/ev-stations/', ['ev', 'EvStationsPage'], 'ev_stations', 'menu.ev.stations', { ev: true }),
  evStation: frame('/ev-stations/:id/', ['ev', 'EvStationDetailPage'], 'ev_station_detail', undefined, { ev: true }),
  evIdTags: frame('/ev-id-tags/', ['ev', 'EvIdTagsPage'], 'ev_id_tags', 'menu.ev.id_tags', { ev: true }),
  evAnalytics: frame('/ev-analytics/', ['ev', 'EvAnalyticsPage'], 'ev_analytics', 'menu.ev.analytics', { ev: true }),
  evTransactions: frame('/ev-transactions/', ['ev', 'EvTransactionsPage'], 'ev_transactions', 'menu.ev.transactions', { ev: true }),
  evMonitoring: frame('/ev-monitoring/', ['ev', 'EvMonitoringPage'], 'ev_monitoring', 'menu.ev.monitoring', { ev: true }),
  evApiKeys: frame('/ev-api-keys/', ['ev', 'EvApiKeysPage'], 'ev_api_keys', 'menu.ev.api_keys', { ev: true }),
  dispenserMonitor: { path: '/dispenser-monitor/', layout: 'bare', screen: ['sales', 'DispenserMonitorPage'], guard: 'home' },
  login: { path: '/login/', layout: 'bare', screen: 'login' },
  csmsLogin: { path: '/csms-login/', layout: 'bare', screen: ['ev', 'CsmsLoginPage'] },
} as const satisfies Record<string, RouteDef>;

export type RouteName = keyof typeof ROUTES;

/** The rows in table order, with their names. */
export function routeEntries(): [RouteName, RouteDef][] {
  return Object.entries(ROUTES) as [RouteName, RouteDef][];
}
