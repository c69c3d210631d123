// The main frame's sidebar: the active role and its choice, the menu of the mode the role may
// see, the entry to the charging service, and the user's card with settings, profile, help,
// updates and logout. In the "csms" mode: the service's user and link, the EV menu whole, and the
// way back to the till.
import { Suspense, lazy, useEffect, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { useUserStore } from '@/stores/userStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useSettingsStore } from '@/stores/settingsStore';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { pointCounts } from '@/features/ev/chargePointModel';
import { filterMenu, type MenuGroup } from '@/shell/roles';
import { UpdateEntry } from '@/features/updates/UpdateDialog';
import { isActiveUrl } from '@/shell/menus';
import { paths } from '@/shell/paths';
import { appVersion } from '@/shell/appInfo';
import { helpUrl, openHelp } from '@/lib/help';
import type { RoleType } from '@/api/types';

const CsmsLoginDialog = lazy(() => import('@/features/ev/CsmsLoginDialog'));

/** How often the sidebar asks the core for the state of the till's link with the service. */
export const CSMS_STATUS_PERIOD_MS = 30000;

/** The service's link as the sidebar and header show it: the stations' status, else the session's.
 *  While `watch` is set the status is asked at once and every CSMS_STATUS_PERIOD_MS, so the entry
 *  shows the link's own state, not the last one a charging screen read. */
export function useCsmsConnected(watch = false): boolean {
  const status = useCsmsStationsStore((s) => s.connectionStatus.connected);
  const session = useCsmsModeStore((s) => s.connected);
  useEffect(() => {
    if (!watch) return undefined;
    const refresh = () => void useCsmsStationsStore.getState().refreshStatus();
    refresh();
    const timer = setInterval(refresh, CSMS_STATUS_PERIOD_MS);
    return () => clearInterval(timer);
  }, [watch]);
  return status || session;
}

/** Goes back to the till's login, which ends the charging-service session and the mode once it
 *  shows: while an EV screen is still shown, the mode's change would have it refuse itself. */
export function useExitCsms(): () => Promise<void> {
  const navigate = useNavigate();
  return async () => {
    await Promise.resolve(navigate(paths.login(), { state: { leaveCsms: true } }));
  };
}

function MenuGroups({ groups, pathname, onNavigate, badge }: { groups: MenuGroup[]; pathname: string; onNavigate: () => void; badge?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <nav className="kv-menu">
      {groups.map((g) => (
        <details key={g.title} open={g.items.some((i) => isActiveUrl(i.url, pathname)) || g === groups[0]}>
          <summary>
            <i className={g.icon} /> {t(g.title)}
            {badge}
          </summary>
          {g.items.map((i) => (
            <Link key={i.url} to={i.url} className={isActiveUrl(i.url, pathname) ? 'kv-active' : undefined} onClick={onNavigate}>
              {t(i.title)}
            </Link>
          ))}
        </details>
      ))}
    </nav>
  );
}

/** The sidebar of the "csms" mode: the EV menu needs no role, the service's session stands for it. */
function CsmsSidebar({ menu, onNavigate, onClose }: { menu: MenuGroup[]; onNavigate: () => void; onClose: () => void }) {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const user = useCsmsModeStore((s) => s.user);
  const connected = useCsmsConnected(true);
  const points = useCsmsStationsStore((s) => s.chargePoints);
  const exit = useExitCsms();
  const counts = pointCounts(points);
  const tone = counts.charging > 0 ? 'charging' : counts.online > 0 ? 'online' : 'offline';
  const badge = connected && points.length > 0 && (
    <span className={`kv-badge kv-csms-badge kv-csms-badge-${tone}`} data-testid="csms-menu-badge">
      {counts.online}/{points.length}
    </span>
  );
  return (
    <aside className="kv-sidebar" data-testid="sidebar">
      <div className="kv-sidebar-head">
        <Button type="button" text icon="pi pi-times" className="kv-sidebar-close" aria-label={t('menu.nav.close_menu')} onClick={onClose} />
        <div className="kv-role">
          CSMS <span className={`kv-csms-dot${connected ? ' kv-csms-dot-on' : ''}`} aria-label={t(connected ? 'csms.connected' : 'csms.disconnected')} data-testid="csms-link-dot" />
        </div>
        <div className="kv-user-name" data-testid="current-user">{user?.username ?? '—'}</div>
      </div>
      <MenuGroups groups={menu} pathname={pathname} onNavigate={onNavigate} badge={badge} />
      <div className="kv-sidebar-foot">
        <Button type="button" text icon="pi pi-sign-out" label={t('csms.exit_csms')} data-testid="csms-exit" onClick={() => void exit()} />
      </div>
    </aside>
  );
}

function initials(fullName: string | undefined, username: string | undefined): string {
  const words = (fullName || username || '').trim().split(/\s+/).filter(Boolean);
  return words.map((w) => w[0]).join('').slice(0, 2).toUpperCase();
}

export function Sidebar(props: { menu: MenuGroup[]; onNavigate: () => void; onClose: () => void }) {
  const mode = useSettingsStore((s) => s.data.appMode);
  return mode === 'csms' ? <CsmsSidebar {...props} /> : <TillSidebar {...props} />;
}

function TillSidebar({ menu, onNavigate, onClose }: { menu: MenuGroup[]; onNavigate: () => void; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const user = useUserStore((s) => s.currentUser);
  const activeRole = useUserStore((s) => s.activeRole);
  const setActiveRole = useUserStore((s) => s.setActiveRole);
  const logout = useUserStore((s) => s.logout);
  const csmsEnabled = useDeviceConfigStore((s) => Boolean(s.deviceConfig?.csms_enabled));
  const connected = useCsmsConnected(csmsEnabled);
  const [csmsLogin, setCsmsLogin] = useState(false);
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
      <MenuGroups groups={visible} pathname={pathname} onNavigate={onNavigate} />
      <div className="kv-sidebar-foot">
        {csmsEnabled && (
          <button
            type="button"
            className={`kv-link-button kv-csms-entry${connected ? ' kv-csms-entry-on' : ''}`}
            data-testid="csms-entry"
            onClick={() => {
              onNavigate();
              setCsmsLogin(true);
            }}
          >
            <i className="pi pi-bolt" aria-hidden="true" />
            <span className="kv-user-lines">
              <span>{t('csms.enter_csms')}</span>
              {!connected && <small className="kv-muted">{t('csms.server_unavailable')}</small>}
            </span>
          </button>
        )}
        {csmsLogin && (
          <Suspense fallback={null}>
            <CsmsLoginDialog open={csmsLogin} onClose={() => setCsmsLogin(false)} />
          </Suspense>
        )}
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
