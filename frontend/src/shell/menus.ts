// The menus of the three modes and the bottom bar.
import type { MenuGroup, MenuItem } from '@/shell/roles';

export const FUEL_MENU: MenuGroup[] = [
  {
    title: 'menu.main.title',
    icon: 'pi pi-home',
    items: [
      { title: 'menu.main.dispensers', url: '/' },
      { title: 'menu.main.tanks', url: '/tank_monitoring/' },
      { title: 'menu.main.shifts', url: '/shift/' },
      { title: 'menu.main.orders', url: '/orders/' },
      { title: 'menu.main.clients', url: '/clients/' },
      { title: 'menu.main.contracts', url: '/contracts/' },
      { title: 'menu.main.cards', url: '/cards/' },
    ],
  },
  {
    title: 'menu.report.title',
    icon: 'pi pi-chart-bar',
    items: [
      { title: 'menu.report.summary', url: '/summary/' },
      { title: 'menu.report.shift_report', url: '/shift_report/' },
      { title: 'menu.report.product_report', url: '/product_report/' },
      { title: 'menu.report.product_movements', url: '/movements_report/' },
      { title: 'menu.report.fuel_movements', url: '/fuel_movements/' },
      { title: 'menu.report.fuel_sale', url: '/fuel_sale/' },
      { title: 'menu.report.client_report', url: '/client_report/' },
    ],
  },
  {
    title: 'menu.dictionary.title',
    icon: 'pi pi-book',
    items: (
      [
        ['dispensers', '/dispensers/'], ['tanks', '/tanks/'], ['products', '/products/'], ['discounts', '/discounts/'],
        ['users', '/user/'], ['dispenser_ports', '/dispenser_ports/'], ['groups', '/groups/'], ['cameras', '/cameras/'],
        ['taxes', '/taxes/'], ['units', '/units/'], ['marks', '/marks/'],
      ] as const
    ).map(([k, url]) => ({ title: `menu.dictionary.${k}`, url })),
  },
];

export const WAREHOUSE_MENU: MenuGroup[] = [
  {
    title: 'menu.warehouse.title',
    icon: 'pi pi-box',
    items: [
      { title: 'menu.report.product_movements', url: '/movements_report/' },
      { title: 'menu.main.clients', url: '/clients/' },
      { title: 'menu.dictionary.products', url: '/products/' },
      { title: 'menu.warehouse.orders', url: '/orders/' },
    ],
  },
];

export const EV_MENU: MenuGroup[] = [
  {
    title: 'menu.ev.title',
    icon: 'pi pi-bolt',
    items: [
      { title: 'menu.ev.dashboard', url: '/ev-dashboard/' },
      { title: 'menu.ev.stations', url: '/ev-stations/' },
      { title: 'menu.ev.transactions', url: '/ev-transactions/' },
      { title: 'menu.ev.monitoring', url: '/ev-monitoring/' },
      { title: 'menu.ev.id_tags', url: '/ev-id-tags/' },
      { title: 'menu.ev.analytics', url: '/ev-analytics/' },
      { title: 'menu.ev.api_keys', url: '/ev-api-keys/' },
    ],
  },
];

export const BOTTOM_BAR: MenuItem[] = [
  { title: 'menu.main.dispensers', url: '/' },
  { title: 'menu.main.shifts', url: '/shift/' },
  { title: 'menu.main.orders', url: '/orders/' },
  { title: 'menu.report.title', url: '/reports/' },
  { title: 'common.more', url: '/more/' },
];

/** An item is active on its URL and below it; "/" only on itself. */
export function isActiveUrl(url: string, pathname: string): boolean {
  if (url === '/') return pathname === '/';
  return pathname === url || pathname.startsWith(url);
}
