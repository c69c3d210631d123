import { isValidElement, type ReactElement } from 'react';
import { describe, expect, it } from 'vitest';
import type { RouteObject } from 'react-router-dom';
import { ROUTES, SCREEN_CHUNKS, routeEntries } from '@/app/routeTable';
import { buildRoutes } from '@/shell/AppRoutes';
import { paths } from '@/shell/paths';
import { ROLE_MAP, isEvKey, menuKeyForUrl } from '@/shell/roles';
import { BOTTOM_BAR, EV_MENU, FUEL_MENU, WAREHOUSE_MENU } from '@/shell/menus';
import { registeredChunks } from '@/shell/lazyScreens';

/** The permission key of each menu URL, as the menus are filtered by it. */
const MENU_KEYS: [string, string][] = [
  ['/', 'home'], ['/tank_monitoring', 'tank_monitoring'], ['/shift', 'shifts'], ['/orders', 'orders'],
  ['/contracts', 'contracts'], ['/clients', 'clients'], ['/cards', 'cards'], ['/summary', 'summary'],
  ['/shift_report', 'shift_report'], ['/product_report', 'product_report'], ['/movements_report', 'movements_report'],
  ['/fuel_movements', 'fuel_movements'], ['/fuel_sale', 'fuel_sale'], ['/client_report', 'client_report'],
  ['/dispensers', 'dispensers'], ['/tanks', 'tanks'], ['/products', 'products'], ['/discounts', 'discounts'],
  ['/user', 'users'], ['/dispenser_ports', 'dispenser_ports'], ['/groups', 'groups'], ['/cameras', 'cameras'],
  ['/taxes', 'taxes'], ['/units', 'units'], ['/marks', 'marks'], ['/settings', 'settings'], ['/profile', 'profile'],
];

describe('menu URLs and their permission keys', () => {
  it.each(MENU_KEYS)('%s (with or without the last "/") is guarded by %s', (url, key) => {
    expect(menuKeyForUrl(url)).toBe(key);
    if (url !== '/') expect(menuKeyForUrl(`${url}/`)).toBe(key);
  });

  it.each(['/reports/', '/more/', '/login/', '/ev-stations/', '/ev-dashboard/', '/test-print', '/nowhere/'])(
    '%s has no key',
    (url) => expect(menuKeyForUrl(url)).toBeUndefined(),
  );
});

describe('the route table', () => {
  it.each(routeEntries())('%s: its path helper gives its path, ending with "/"', (name, route) => {
    const helper = paths[name] as (id?: string) => string;
    if (route.path.includes(':')) expect(helper('cp 1/2')).toBe(route.path.replace(':id', 'cp%201%2F2'));
    else expect(helper()).toBe(route.path);
    if (name !== 'testPrint') expect(route.path.endsWith('/')).toBe(true);
  });

  it('has each path once', () => {
    const all = routeEntries().map(([, r]) => r.path);
    expect(new Set(all).size).toBe(all.length);
  });

  it.each(routeEntries().filter(([, r]) => r.guard))('%s: its guard is a key the role check or the EV rule knows', (_, r) => {
    const guard = r.guard as string;
    expect(guard in ROLE_MAP || isEvKey(guard)).toBe(true);
    expect(isEvKey(guard)).toBe(r.ev === true);
  });

  it.each(routeEntries().filter(([, r]) => typeof r.screen !== 'string'))(
    '%s: its screen is exported by its chunk',
    async (_, r) => {
      const [chunk, name] = r.screen as [keyof typeof SCREEN_CHUNKS, string];
      const module: Record<string, unknown> = await SCREEN_CHUNKS[chunk]();
      expect(typeof module[name]).toBe('function');
    },
    // The first import of a built area compiles its whole chunk: slow on a busy machine.
    30000,
  );
});

describe('menus', () => {
  const groups = { fuel: FUEL_MENU, warehouse: WAREHOUSE_MENU, ev: EV_MENU };
  const paths = new Set(routeEntries().map(([, r]) => r.path));
  it.each(Object.entries(groups))('every item of the %s menu opens a route and has a title', (_, menu) => {
    for (const item of menu.flatMap((g) => g.items)) {
      expect(paths.has(item.url)).toBe(true);
      expect(item.title).toMatch(/^menu\./);
    }
  });

  it('the bottom bar opens home, shifts, orders, reports and more', () => {
    expect(BOTTOM_BAR.map((i) => i.url)).toEqual(['/', '/shift/', '/orders/', '/reports/', '/more/']);
    expect(BOTTOM_BAR.at(-1)?.title).toBe('common.more');
  });

  it('the warehouse menu names its orders apart from the fuel menu', () => {
    expect(WAREHOUSE_MENU[0]?.items.find((i) => i.url === '/orders/')?.title).toBe('menu.warehouse.orders');
    expect(FUEL_MENU[0]?.items.find((i) => i.url === '/orders/')?.title).toBe('menu.main.orders');
  });
});

type Props = { permission?: string; children?: ReactElement };

/** The guard key of a router entry's element, through its session gate. */
function guardOf(route: RouteObject): { key: string | null; session: boolean } {
  let element = route.element as ReactElement<Props> | undefined;
  let session = false;
  if (isValidElement<Props>(element) && (element.type as { name?: string }).name === 'SessionGate') {
    session = true;
    element = element.props.children as ReactElement<Props>;
  }
  const isGuard = isValidElement<Props>(element) && (element.type as { name?: string }).name === 'RouteGuard';
  return { key: isGuard ? (element?.props.permission ?? null) : null, session };
}

describe('the router', () => {
  const built = buildRoutes();
  const frame = built[0]?.children ?? [];
  const bare = built[1]?.children ?? [];
  const routerPath = (r: RouteObject) => (r.index ? '/' : `/${r.path ?? ''}`);

  it.each(routeEntries())('%s: in its container, behind its guard and session gate', (_, def) => {
    const container = def.layout === 'frame' ? frame : bare;
    const entry = container.find((r) => routerPath(r) === def.path);
    expect(entry).toBeDefined();
    expect(guardOf(entry!)).toEqual({ key: def.guard ?? null, session: def.session === true });
  });

  it('sends unknown paths to the not-found route, which also stands outside the frame', () => {
    const catchAll = built.find((r) => r.path === '*');
    expect((catchAll?.element as ReactElement<{ to: string }>).props.to).toBe(ROUTES.page404.path);
    expect(built.some((r) => r !== built[0] && r.children?.some((c) => c.path === '404/'))).toBe(true);
  });

  it('registers each screen chunk once for the idle preloading', () => {
    expect(registeredChunks().length).toBe(Object.keys(SCREEN_CHUNKS).length);
  });
});
