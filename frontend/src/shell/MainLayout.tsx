// The main frame: sidebar, header, screen area and the bottom bar on narrow screens. The sidebar
// and the smaller parts are in Sidebar.tsx and frameParts.tsx.
import { Suspense, lazy, useEffect, useState } from 'react';
import { Outlet, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { transport } from '@/app/transport';
import { useUserStore } from '@/stores/userStore';
import { useSettingsStore } from '@/stores/settingsStore';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { EV_MENU, FUEL_MENU, WAREHOUSE_MENU } from '@/shell/menus';
import { paths } from '@/shell/paths';
import { startIdlePreloading } from '@/shell/lazyScreens';
import { SyncStatusChip } from '@/features/settings/SyncStatusChip';
import { Sidebar, useCsmsConnected, useExitCsms } from '@/shell/Sidebar';
import { BottomBar, ScreenSkeleton, ShiftButton } from '@/shell/frameParts';

/** The active-orders sheet: its own chunk, mounted with the frame so that order events are
 *  followed from the first screen; the header button opens it through the order store. */
const ActiveOrdersSheet = lazy(() => import('@/features/orders/ActiveOrdersSheet'));
const openActiveOrders = () => void import('@/features/orders/ActiveOrdersSheet').then((m) => m.openActiveOrders());

/** The header of the "csms" mode: the service, its link, its address and user, and the exit. */
function CsmsHeader() {
  const { t } = useTranslation();
  const connected = useCsmsConnected();
  const url = useCsmsModeStore((s) => s.csmsUrl);
  const user = useCsmsModeStore((s) => s.user);
  const exit = useExitCsms();
  return (
    <>
      <strong>CSMS</strong>
      <span className={connected ? 'kv-positive-green' : 'kv-negative'} data-testid="csms-header-state">
        {t(connected ? 'csms.connected' : 'csms.disconnected')}
      </span>
      <span className="kv-muted kv-ellipsis kv-from-md">{url ?? ''}</span>
      <span className="kv-spacer" />
      {user && (
        <span className="kv-from-md">
          {user.username}
          {user.role ? ` (${user.role})` : ''}
        </span>
      )}
      <Button type="button" text size="small" icon="pi pi-sign-out" label={t('csms.exit_mode')} data-testid="csms-header-exit" onClick={() => void exit()} />
    </>
  );
}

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
          {mode === 'csms' ? (
            <CsmsHeader />
          ) : (
            <>
              <ShiftButton />
              <span className="kv-spacer" />
              <SyncStatusChip />
              <Button type="button" text icon="pi pi-shopping-cart" label={t('order.open_active_orders')} onClick={openActiveOrders} />
            </>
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
