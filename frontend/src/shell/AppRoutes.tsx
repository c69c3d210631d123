// The route table: the main frame's screens with their guards, the bare login routes, 404.
import { Suspense, type ReactNode } from 'react';
import { Navigate, Outlet, createBrowserRouter, useRouteError, type RouteObject } from 'react-router-dom';
import { lazyScreen } from '@/shell/lazyScreens';
import { MainLayout } from '@/shell/MainLayout';
import { RouteGuard } from '@/shell/RouteGuard';
import { SessionGate } from '@/shell/SessionGate';
import { LoginPage } from '@/shell/LoginPage';
import { AccessDeniedPage, NotFoundPage } from '@/shell/ErrorPages';
import { MorePage } from '@/shell/MorePage';
import { ProfilePage } from '@/shell/ProfilePage';

const screens = () => import('@/screens/placeholders');
type Screens = Awaited<ReturnType<typeof screens>>;
const screen = (name: keyof Screens) => lazyScreen(screens, name);

/** Route errors go to the application's error boundary. */
function RethrowRouteError(): ReactNode {
  throw useRouteError();
}

function Bare() {
  return (
    <Suspense fallback={<div className="kv-loading">…</div>}>
      <Outlet />
    </Suspense>
  );
}

/** [path, screen export, guard key (or none), needs a restored session] */
const FRAME_ROUTES: [string, keyof Screens, string | null, boolean?][] = [
  ['/', 'HomePage', 'home', true],
  ['tank_monitoring/', 'TankMonitoringPage', 'tank_monitoring'],
  ['reports/', 'ReportsPage', null],
  ['shift/', 'ShiftPage', 'shifts'],
  ['orders/', 'OrderPage', 'orders'],
  ['contracts/', 'ContractPage', 'contracts'],
  ['clients/', 'ClientPage', 'clients'],
  ['cards/', 'CardPage', 'cards'],
  ['user/', 'UserPage', 'users'],
  ['discounts/', 'DiscountPage', 'discounts'],
  ['groups/', 'GroupPage', 'groups'],
  ['products/', 'ProductPage', 'products'],
  ['dispenser_ports/', 'DispenserPortPage', 'dispenser_ports'],
  ['dispensers/', 'DispenserPage', 'dispensers'],
  ['tanks/', 'TankPage', 'tanks'],
  ['marks/', 'MarkPage', 'marks'],
  ['units/', 'UnitPage', 'units'],
  ['cameras/', 'CameraPage', 'cameras'],
  ['taxes/', 'TaxPage', 'taxes'],
  ['warehouse/', 'WarehousePage', 'warehouses', true],
  ['settings/', 'SettingsPage', 'settings'],
  ['/test-print', 'TestPrintPage', null],
  ['summary/', 'SummaryReportPage', 'summary'],
  ['shift_report/', 'ShiftReportPage', 'shift_report'],
  ['product_report/', 'ProductBalancePage', 'product_report'],
  ['movements_report/', 'MovementsReportPage', 'movements_report'],
  ['fuel_movements/', 'FuelMovementsReportPage', 'fuel_movements'],
  ['fuel_sale/', 'FuelSaleReportPage', 'fuel_sale'],
  ['client_report/', 'ClientsContractsPage', 'client_report'],
  ['ev-dashboard/', 'EvDashboardPage', 'ev_dashboard'],
  ['ev-stations/', 'EvStationsPage', 'ev_stations'],
  ['ev-stations/:id/', 'EvStationDetailPage', 'ev_station_detail'],
  ['ev-id-tags/', 'EvIdTagsPage', 'ev_id_tags'],
  ['ev-analytics/', 'EvAnalyticsPage', 'ev_analytics'],
  ['ev-transactions/', 'EvTransactionsPage', 'ev_transactions'],
  ['ev-monitoring/', 'EvMonitoringPage', 'ev_monitoring'],
  ['ev-api-keys/', 'EvApiKeysPage', 'ev_api_keys'],
];

function frameRoute([path, name, key, session]: (typeof FRAME_ROUTES)[number]): RouteObject {
  const Screen = screen(name);
  let element: ReactNode = <Screen />;
  if (key) element = <RouteGuard permission={key}>{element}</RouteGuard>;
  if (session) element = <SessionGate>{element}</SessionGate>;
  return path === '/' ? { index: true, element } : { path, element };
}

const CsmsLogin = screen('CsmsLoginPage');

export const routes: RouteObject[] = [
  {
    path: '/',
    element: <MainLayout />,
    errorElement: <RethrowRouteError />,
    children: [
      { path: '404/', element: <NotFoundPage /> },
      { path: 'access-denied/', element: <AccessDeniedPage /> },
      { path: 'more/', element: <MorePage /> },
      { path: 'profile/', element: <RouteGuard permission="profile"><ProfilePage /></RouteGuard> },
      ...FRAME_ROUTES.map(frameRoute),
    ],
  },
  {
    element: <Bare />,
    errorElement: <RethrowRouteError />,
    children: [
      { path: 'login/', element: <LoginPage /> },
      { path: 'csms-login/', element: <CsmsLogin /> },
    ],
  },
  { element: <Bare />, children: [{ path: '404/', element: <NotFoundPage /> }] },
  { path: '*', element: <Navigate to="/404/" replace /> },
];

export function createAppRouter() {
  return createBrowserRouter(routes);
}
