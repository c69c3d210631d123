// The route table: each route of the route list (shell/routeList) with its screen. The router
// (shell/AppRoutes) is made from it; the path helper, the permission key of a menu URL and the
// menus come from the list itself, which imports no screen. A new screen is one row in the list,
// one here, and one export in its feature's screens module.
//
// Every screen is loaded on first use from its area's chunk (`features/<area>/screens`), except
// the three the router shows before any frame exists: the login, not-found and access-denied
// screens, which come with the entry module.
import { ROUTE_LIST, type RouteInfo, type RouteName } from '@/shell/routeList';

export type { RouteName };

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

/** A route of the list with its screen: a lazily loaded one (its area's chunk and its export
 *  there) or an eager one. */
export interface RouteDef extends RouteInfo {
  readonly screen: readonly [ScreenChunk, string] | EagerScreen;
}

/** Each route's screen. */
const SCREENS = {
  page404: 'notFound',
  accessDenied: 'accessDenied',
  more: ['more', 'MorePage'],
  profile: ['profile', 'ProfilePage'],
  home: ['sales', 'HomePage'],
  tankMonitoring: ['equipment', 'TankMonitoringPage'],
  reports: ['reports', 'ReportsPage'],
  shift: ['shifts', 'ShiftPage'],
  orders: ['orders', 'OrderPage'],
  contracts: ['contracts', 'ContractPage'],
  clients: ['clients', 'ClientPage'],
  cards: ['clients', 'CardPage'],
  users: ['users', 'UserPage'],
  discounts: ['discounts', 'DiscountPage'],
  groups: ['catalogue', 'GroupPage'],
  products: ['catalogue', 'ProductPage'],
  dispenserPorts: ['equipment', 'DispenserPortPage'],
  dispensers: ['dispensers', 'DispenserPage'],
  tanks: ['equipment', 'TankPage'],
  marks: ['catalogue', 'MarkPage'],
  units: ['catalogue', 'UnitPage'],
  cameras: ['equipment', 'CameraPage'],
  taxes: ['catalogue', 'TaxPage'],
  warehouse: ['catalogue', 'WarehousePage'],
  settings: ['settings', 'SettingsPage'],
  testPrint: ['orders', 'TestPrintPage'],
  summary: ['reports', 'SummaryReportPage'],
  shiftReport: ['reports', 'ShiftReportPage'],
  productReport: ['reports', 'ProductBalancePage'],
  movementsReport: ['reports', 'MovementsReportPage'],
  fuelMovements: ['reports', 'FuelMovementsReportPage'],
  fuelSale: ['reports', 'FuelSaleReportPage'],
  clientReport: ['reports', 'ClientsContractsPage'],
  evDashboard: ['ev', 'EvDashboardPage'],
  evStations: ['ev', 'EvStationsPage'],
  evStation: ['ev', 'EvStationDetailPage'],
  evIdTags: ['ev', 'EvIdTagsPage'],
  evAnalytics: ['ev', 'EvAnalyticsPage'],
  evTransactions: ['ev', 'EvTransactionsPage'],
  evMonitoring: ['ev', 'EvMonitoringPage'],
  evApiKeys: ['ev', 'EvApiKeysPage'],
  dispenserMonitor: ['sales', 'DispenserMonitorPage'],
  login: 'login',
  csmsLogin: ['ev', 'CsmsLoginPage'],
} as const satisfies Record<RouteName, RouteDef['screen']>;

/** Every route with its screen, in list order. */
export const ROUTES = Object.fromEntries(
  (Object.entries(ROUTE_LIST) as [RouteName, RouteInfo][]).map(([name, route]) => [name, { ...route, screen: SCREENS[name] }]),
) as { readonly [K in RouteName]: (typeof ROUTE_LIST)[K] & { readonly screen: (typeof SCREENS)[K] } };

/** The rows in table order, with their names. */
export function routeEntries(): [RouteName, RouteDef][] {
  return Object.entries(ROUTES) as [RouteName, RouteDef][];
}
