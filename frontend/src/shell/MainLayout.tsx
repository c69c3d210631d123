// The main frame: sidebar, header, screen area and the bottom bar on narrow screens.
import { Suspense, lazy, useEffect, useState } from 'react';
import { Link, Outlet, useLocation, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { transport } from '@/app/transport';
import { useUserStore } from '@/stores/userStore';
import { useSettingsStore } from '@/stores/settingsStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useShiftStore } from '@/features/shifts/store';
import { filterMenu, type MenuGroup } from '@/shell/roles';
import { UpdateEntry } from '@/features/updates/UpdateDialog';
import { BOTTOM_BAR, EV_MENU, FUEL_MENU, WAREHOUSE_MENU, isActiveUrl } from '@/shell/menus';
import { paths } from '@/shell/paths';
import { startIdlePreloading } from '@/shell/lazyScreens';
import { appVersion } from '@/shell/appInfo';
import { helpUrl, openHelp } from '@/lib/help';
import { SyncStatusChip } from '@/features/settings/SyncStatusChip';
import type { RoleType } from '@/api/types';

/** The active-orders sheet: its own chunk, mounted with the frame so that order events are
 *  followed from the first screen; the header button opens it through the order store. */
const ActiveOrdersSheet = lazy(() => import('@/features/orders/ActiveOrdersSheet'));
const openActiveOrders = () => void import('@/features/orders/ActiveOrdersSheet').then((m) => m.openActiveOrders());

/** The "lg" break point: from here the sidebar sits beside the screen, below it floats over it. */
export const WIDE_QUERY = '(min-width: 1024px)';

function isWide(): boolean {
  return typeof window.matchMedia === 'function' ? window.matchMedia(WIDE_QUERY).matches : window.innerWidth >= 1024;
}

/** The device plugin's mobile-till calls; the desktop answers with fixed values. */
function deviceCall(name: string, payload: object): void {
  void transport()
    .invoke(`plugin:iposprinter|${name}`, { payload })
    .catch(() => undefined);
}

function initials(fullName: string | undefined, username: string | undefined): string {
  const words = (fullName || username || '').trim().split(/\s+/).filter(Boolean);
  return words.map((w) => w[0]).join('').slice(0, 2).toUpperCase();
}

/** The current shift as the shift store holds it: fetched on mount, replaced at once by the
 *  store's open and close. */
function ShiftButton() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const shift = useShiftStore((s) => s.currentShift);
  useEffect(() => {
    useShiftStore
      .getState()
      .getCurrentShift()
      .catch(() => undefined);
  }, []);
  const open = shift && !shift.d_close;
  const name = shift?.user_open?.full_name ?? t('shift.unknown_user');
  return (
    <Button
      type="button"
      size="small"
      severity={open ? 'success' : 'danger'}
      outlined
      label={shift ? `${t('shift.current_shift')}: ${name}` : t('shift.no_active_shift')}
      onClick={() => navigate(paths.shift())}
    />
  );
}

function Sidebar({ menu, onNavigate, onClose }: { menu: MenuGroup[]; onNavigate: () => void; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const user = useUserStore((s) => s.currentUser);
  const activeRole = useUserStore((s) => s.activeRole);
  const setActiveRole = useUserStore((s) => s.setActiveRole);
  const logout = useUserStore((s) => s.logout);
  const csmsEnabled = useDeviceConfigStore((s) => Boolean(s.deviceConfig?.csms_enabled));
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => void appVersion().then(setVersion), []);
  const visible = filterMenu(menu, activeRole ? [activeRole] : null);

  const doLogout = async () => {
    await logout().catch(() => undefined);
    navigate(paths.login());
  };

  return (
    <aside className="kv-sidebar" data-testid="sidebar">
      <div className="kv-sidebar-head">
        <Button
          type="button"
          text
          icon="pi pi-times"
          className="kv-sidebar-close"
          aria-label={t('menu.nav.close_menu')}
          onClick={onClose}
        />
        <div className="kv-role">{activeRole ? t(`lists.role_type.${activeRole}`) : ''}</div>
        <div className="kv-user-name" data-testid="current-user">{user?.full_name || user?.username}</div>
        {user && user.roles.length > 1 && (
          <select aria-label={t('user.roles')} value={activeRole ?? ''} onChange={(e) => setActiveRole(e.target.value as RoleType)}>
            {user.roles.map((r) => (
              <option key={r} value={r}>
                {t(`lists.role_type.${r}`)}
              </option>
            ))}
          </select>
        )}
      </div>
      <nav className="kv-menu">
        {visible.map((g) => (
          <details key={g.title} open={g.items.some((i) => isActiveUrl(i.url, pathname)) || g === visible[0]}>
            <summary>
              <i className={g.icon} /> {t(g.title)}
            </summary>
            {g.items.map((i) => (
              <Link
                key={i.url}
                to={i.url}
                className={isActiveUrl(i.url, pathname) ? 'kv-active' : undefined}
                onClick={onNavigate}
              >
                {t(i.title)}
              </Link>
            ))}
          </details>
        ))}
      </nav>
      <div className="kv-sidebar-foot">
        {csmsEnabled && <div className="kv-csms-entry">{t('csms.enter_csms')}</div>}
        <div className="kv-user-card">
          <span className="kv-avatar" aria-hidden="true">
            {initials(user?.full_name, user?.username)}
          </span>
          <span className="kv-user-lines">
            <span className="kv-user-line">{user?.full_name || user?.username}</span>
            {user?.phone_number && <span className="kv-user-line kv-muted">{user.phone_number}</span>}
          </span>
        </div>
        <nav className="kv-user-menu" aria-label={t('menu.nav.user_menu')}>
          <div className="kv-muted kv-version">{t('menu.nav.version', { version: version ?? '—' })}</div>
          <Link to={paths.settings()} onClick={onNavigate}>
            <i className="pi pi-cog" aria-hidden="true" /> {t('menu.nav.settings')}
          </Link>
          <Link to={paths.profile()} onClick={onNavigate}>
            <i className="pi pi-user" aria-hidden="true" /> {t('menu.nav.profile')}
          </Link>
          <button type="button" className="kv-link-button" onClick={() => void openHelp(helpUrl(i18n.language, version))}>
            <i className="pi pi-question-circle" aria-hidden="true" /> {t('menu.nav.help')}
          </button>
          <UpdateEntry label={t('menu.nav.check_for_updates')} />
          <Button type="button" text icon="pi pi-sign-out" label={t('menu.nav.logout')} data-testid="logout" onClick={() => void doLogout()} />
        </nav>
      </div>
    </aside>
  );
}

function BottomBar() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const [tapped, setTapped] = useState<string | null>(null);
  useEffect(() => setTapped(null), [pathname]);
  return (
    <nav className="kv-bottom-bar">
      {BOTTOM_BAR.map((i) => (
        <Link
          key={i.url}
          to={i.url}
          className={(tapped ?? pathname) && isActiveUrl(i.url, tapped ?? pathname) ? 'kv-active' : undefined}
          onClick={() => setTapped(i.url)}
        >
          {t(i.title)}
        </Link>
      ))}
    </nav>
  );
}

function ScreenSkeleton() {
  return (
    <div className="kv-skeleton" aria-busy="true">
      {[0, 1, 2, 3].map((i) => (
        <div key={i} />
      ))}
    </div>
  );
}

export function MainLayout() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const mode = useSettingsStore((s) => s.data.appMode);
  const user = useUserStore((s) => s.currentUser);
  const csmsActive = useCsmsModeStore((s) => s.isActive);
  // Beside the screen on wide windows; on narrow ones it starts closed and floats over a
  // backdrop. Crossing the break point puts it back in the state that suits the width.
  const [wide, setWide] = useState(isWide);
  const [sidebarOpen, setSidebarOpen] = useState(wide);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return undefined;
    const query = window.matchMedia(WIDE_QUERY);
    const follow = (e: MediaQueryListEvent) => {
      setWide(e.matches);
      setSidebarOpen(e.matches);
    };
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  useEffect(() => {
    if (!sidebarOpen || wide) return undefined;
    const escape = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setSidebarOpen(false);
    };
    document.addEventListener('keydown', escape);
    return () => document.removeEventListener('keydown', escape);
  }, [sidebarOpen, wide]);

  useEffect(() => {
    startIdlePreloading();
    deviceCall('set_keep_screen_on', { enabled: true });
    deviceCall('set_back_interception', { enabled: true });
    deviceCall('set_system_bars_hidden', { hidden: true });
    deviceCall('nfc_set_reader', { enabled: true });
    return () => deviceCall('set_back_interception', { enabled: false });
  }, []);

  useEffect(() => {
    if (mode === 'csms' && !csmsActive) navigate(paths.csmsLogin());
  }, [mode, csmsActive, navigate]);

  useEffect(() => {
    if (mode !== 'csms' && !user) {
      void useUserStore.getState().logout().catch(() => undefined);
      navigate(paths.login());
    }
  }, [mode, user, navigate]);

  const menu = mode === 'csms' ? EV_MENU : mode === 'warehouse' ? WAREHOUSE_MENU : FUEL_MENU;

  return (
    <div className={`kv-frame${sidebarOpen ? '' : ' kv-sidebar-closed'}`} data-testid="main-frame">
      <Sidebar
        menu={menu}
        onNavigate={() => {
          if (!wide) setSidebarOpen(false);
        }}
        onClose={() => setSidebarOpen(false)}
      />
      {sidebarOpen && !wide && <div className="kv-backdrop" data-testid="sidebar-backdrop" aria-hidden="true" onClick={() => setSidebarOpen(false)} />}
      <div className="kv-main">
        <header className="kv-header">
          <Button
            type="button"
            text
            icon="pi pi-bars"
            className="kv-sidebar-toggle"
            aria-label={t('menu.nav.menu')}
            aria-expanded={sidebarOpen}
            data-testid="sidebar-toggle"
            onClick={() => setSidebarOpen((o) => !o)}
          />
          {mode !== 'csms' && <ShiftButton />}
          <span className="kv-spacer" />
          {mode !== 'csms' && <SyncStatusChip />}
          {mode !== 'csms' && (
            <Button type="button" text icon="pi pi-shopping-cart" label={t('order.open_active_orders')} onClick={openActiveOrders} />
          )}
        </header>
        <main className="kv-screen-area">
          <Suspense fallback={<ScreenSkeleton />}>
            <Outlet />
          </Suspense>
        </main>
        <BottomBar />
      </div>
      {mode !== 'csms' && (
        <Suspense fallback={null}>
          <ActiveOrdersSheet />
        </Suspense>
      )}
    </div>
  );
}
