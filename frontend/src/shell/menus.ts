// The menus of the three modes and the bottom bar: routes of the route list, each item titled
// by its route unless the menu names it otherwise.
import { ROUTE_LIST, type RouteName } from '@/shell/routeList';
import type { MenuGroup, MenuItem } from '@/shell/roles';

function item(route: RouteName, title?: string): MenuItem {
  const r = ROUTE_LIST[route];
  const t = title ?? ('title' in r ? r.title : undefined);
  if (!t) throw new Error(`route ${route} has no menu title`);
  return { title: t, url: r.path };
}

const group = (title: string, icon: string, items: MenuItem[]): MenuGroup => ({ title, icon, items });

export const FUEL_MENU: MenuGroup[] = [
  group('menu.main.title', 'pi pi-home', [
    item('home'), item('tankMonitoring'), item('shift'), item('orders'), item('clients'), item('contracts'), item('cards'),
  ]),
  group('menu.report.title', 'pi pi-chart-bar', [
    item('summary'), item('shiftReport'), item('productReport'), item('movementsReport'), item('fuelMovements'),
    item('fuelSale'), item('clientReport'),
  ]),
  group('menu.dictionary.title', 'pi pi-book', [
    item('dispensers'), item('tanks'), item('products'), item('discounts'), item('users'), item('dispenserPorts'),
    item('groups'), item('cameras'), item('taxes'), item('units'), item('marks'),
  ]),
];

export const WAREHOUSE_MENU: MenuGroup[] = [
  group('menu.warehouse.title', 'pi pi-box', [
    item('movementsReport'), item('clients'), item('products'), item('orders', 'menu.warehouse.orders'),
  ]),
];

export const EV_MENU: MenuGroup[] = [
  group('menu.ev.title', 'pi pi-bolt', [
    item('evDashboard'), item('evStations'), item('evTransactions'), item('evMonitoring'), item('evIdTags'),
    item('evAnalytics'), item('evApiKeys'),
  ]),
];

export const BOTTOM_BAR: MenuItem[] = [item('home'), item('shift'), item('orders'), item('reports'), item('more')];

/** An item is active on its URL and below it; "/" only on itself. */
export function isActiveUrl(url: string, pathname: string): boolean {
  if (url === '/') return pathname === '/';
  return pathname === url || pathname.startsWith(url);
}
