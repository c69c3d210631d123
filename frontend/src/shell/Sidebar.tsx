// The main frame's sidebar: the active role and its choice, the menu of the mode the role may
// see, and the user's card with settings, profile, help, updates and logout.
import { useEffect, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { useUserStore } from '@/stores/userStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { filterMenu, type MenuGroup } from '@/shell/roles';
import { UpdateEntry } from '@/features/updates/UpdateDialog';
import { isActiveUrl } from '@/shell/menus';
import { paths } from '@/shell/paths';
import { appVersion } from '@/shell/appInfo';
import { helpUrl, openHelp } from '@/lib/help';
import type { RoleType } from '@/api/types';

function initials(fullName: string | undefined, username: string | undefined): string {
  const words = (fullName || username || '').trim().split(/\s+/).filter(Boolean);
  return words.map((w) => w[0]).join('').slice(0, 2).toUpperCase();
}

export function Sidebar({ menu, onNavigate, onClose }: { menu: MenuGroup[]; onNavigate: () => void; onClose: () => void }) {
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
