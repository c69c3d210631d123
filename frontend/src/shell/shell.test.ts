import { describe, expect, it } from 'vitest';
import { filterMenu, hasPermission, menuKeyForUrl } from '@/shell/roles';
import { FUEL_MENU, isActiveUrl } from '@/shell/menus';
import { guardDecision } from '@/shell/RouteGuard';
import { clampTransparency } from '@/shell/theme';
import { isMonitorLabel, monitorNumber } from '@/shell/windowMode';
import { restoreOnce, RESTORE_LIMIT_MS } from '@/shell/session';
import { loginSchema } from '@/shell/loginSchema';
import { paths } from '@/shell/paths';
import { makeUser } from '@/test/records';

describe('roles and routes', () => {
  it.each([
    ['settings', ['Seller'], 'redirect:/access-denied/'],
    ['settings', ['Administrator', 'Seller'], 'render'],
    ['home', ['Remote'], 'redirect:/access-denied/'],
    ['profile', ['Remote'], 'render'],
    ['clients', null, 'redirect:/login/'],
    ['ev_stations', ['Administrator'], 'redirect:/access-denied/'],
    ['ev_dashboard', ['Administrator'], 'redirect:/access-denied/'],
  ] as const)('fuel mode: %s for %j', (key, roles, expected) => {
    const d = guardDecision(key, 'fuel', roles);
    expect(d.kind === 'render' ? 'render' : `redirect:${d.to}`).toBe(expected);
  });

  it('csms mode opens the EV routes without a user and still guards the others', () => {
    expect(guardDecision('ev_dashboard', 'csms', null)).toEqual({ kind: 'render' });
    expect(guardDecision('ev_api_keys', 'csms', null)).toEqual({ kind: 'render' });
    expect(guardDecision('orders', 'csms', null)).toEqual({ kind: 'redirect', to: paths.login(), withFrom: true });
  });

  it('an unknown key is refused; menu URLs map to keys', () => {
    expect(hasPermission(['Administrator'], 'no_such_key')).toBe(false);
    expect(menuKeyForUrl('/user/')).toBe('users');
    expect(menuKeyForUrl('/')).toBe('home');
    expect(menuKeyForUrl('/ev-stations/')).toBeUndefined();
  });

  it('an operator sees tank monitoring and fuel movements but not clients; a remote user no menu', () => {
    const urls = filterMenu(FUEL_MENU, ['Operator']).flatMap((g) => g.items.map((i) => i.url));
    expect(urls).toContain('/tank_monitoring/');
    expect(urls).toContain('/fuel_movements/');
    expect(urls).not.toContain('/clients/');
    expect(filterMenu(FUEL_MENU, ['Remote'])).toEqual([]);
    expect(filterMenu(FUEL_MENU, null)).toEqual([]);
  });

  it.each([
    ['/', '/', true],
    ['/', '/orders/', false],
    ['/orders/', '/orders/', true],
    ['/orders/', '/orders/12/', true],
    ['/shift/', '/shift_report/', false],
  ])('menu item %s active on %s: %s', (url, path, active) => expect(isActiveUrl(url, path)).toBe(active));
});

describe('window and theme rules', () => {
  it.each([
    ['abc', 42], [undefined, 42], [95, 80], [-5, 0], ['30', 30], [12.6, 13],
  ])('transparency %j gives %d', (raw, v) => expect(clampTransparency(raw)).toBe(v));

  it.each([
    ['main', false, null],
    ['dispenser-monitor', true, null],
    ['dispenser-monitor-3', true, 3],
    ['dispenser-monitorX', true, null],
    ['Dispenser-monitor-1', false, null],
  ])('label %s: monitor %s, number %j', (label, monitor, n) => {
    expect(isMonitorLabel(label)).toBe(monitor);
    expect(monitorNumber(label)).toBe(n);
  });
});

describe('session restore', () => {
  it('asks again every 400 ms while the core is starting, then takes the answer', async () => {
    let clock = 0;
    let asks = 0;
    const user = makeUser();
    const got = await restoreOnce(
      async () => {
        asks += 1;
        if (asks < 4) throw new Error('app_starting');
        return user;
      },
      async (ms) => void (clock += ms),
      () => clock,
    );
    expect(got).toBe(user);
    expect(asks).toBe(4);
    expect(clock).toBe(1200);
  });

  it('gives up with no user after 15 s', async () => {
    let clock = 0;
    const got = await restoreOnce(
      async () => {
        throw new Error('app_starting');
      },
      async (ms) => void (clock += ms),
      () => clock,
    );
    expect(got).toBeNull();
    expect(clock).toBeGreaterThanOrEqual(RESTORE_LIMIT_MS);
    expect(clock).toBeLessThan(RESTORE_LIMIT_MS + 400);
  });

  it.each([
    [{ login: '', password: '' }, ['login_is_required']],
    [{ login: 'x'.repeat(51), password: '' }, ['login_too_long']],
    [{ login: 'admin', password: 'p'.repeat(51) }, ['password_too_long']],
    [{ login: 'admin', password: '' }, []],
  ])('login form %j gives %j', (values, messages) => {
    const r = loginSchema.safeParse(values);
    expect(r.success ? [] : r.error.issues.map((i) => i.message)).toEqual(messages);
  });
});
