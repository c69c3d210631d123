// The More screen: the user, roles, logout, settings, profile and help, the version, the menu
// by all roles.
import { useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { useUserStore } from '@/stores/userStore';
import { filterMenu } from '@/shell/roles';
import { FUEL_MENU } from '@/shell/menus';
import { paths } from '@/shell/paths';
import { appVersion } from '@/shell/appInfo';
import { UpdateEntry } from '@/features/updates/UpdateDialog';
import { helpUrl, openHelp } from '@/lib/help';
import type { RoleType } from '@/api/types';

const HIDDEN = new Set(['/', '/shift/', '/orders/']);

export function MorePage() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const user = useUserStore((s) => s.currentUser);
  const activeRole = useUserStore((s) => s.activeRole);
  const setActiveRole = useUserStore((s) => s.setActiveRole);
  const logout = useUserStore((s) => s.logout);
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => void appVersion().then(setVersion), []);
  const groups = filterMenu(
    FUEL_MENU.filter((g) => g.title !== 'menu.report.title').map((g) => ({ ...g, items: g.items.filter((i) => !HIDDEN.has(i.url)) })),
    user?.roles ?? null,
  );
  return (
    <div className="kv-screen kv-more" data-testid="more-page">
      <section className="kv-card kv-more-user">
        <h1 className="kv-more-name">{user?.full_name || user?.username || '—'}</h1>
        {user?.phone_number && <p className="kv-muted kv-more-phone">{user.phone_number}</p>}
        {user && user.roles.length > 1 && (
          <label className="kv-field">
            <span>{t('user.roles')}</span>
            <select value={activeRole ?? ''} onChange={(e) => setActiveRole(e.target.value as RoleType)}>
              {user.roles.map((r) => (
                <option key={r} value={r}>
                  {t(`lists.role_type.${r}`)}
                </option>
              ))}
            </select>
          </label>
        )}
      </section>
      <nav className="kv-card kv-more-links" aria-label={t('menu.nav.user_menu')}>
        <Link to={paths.settings()}>
          <i className="pi pi-cog" aria-hidden="true" /> {t('menu.nav.settings')}
        </Link>
        <Link to={paths.profile()}>
          <i className="pi pi-user" aria-hidden="true" /> {t('menu.nav.profile')}
        </Link>
        <button type="button" className="kv-link-button" onClick={() => void openHelp(helpUrl(i18n.language, version))}>
          <i className="pi pi-question-circle" aria-hidden="true" /> {t('menu.nav.help')}
        </button>
        <UpdateEntry label={`${t('updater.check')} v${(version ?? '').replace(/^v/, '')}`} toastOnFailure />
        <div className="kv-muted kv-version" data-testid="more-version">
          {t('menu.nav.version', { version: version ? `v${version.replace(/^v/, '')}` : '—' })}
        </div>
        <Button
          type="button"
          text
          icon="pi pi-sign-out"
          label={t('menu.nav.logout')}
          onClick={() => void logout().finally(() => navigate(paths.login()))}
        />
      </nav>
      {groups.map((g) => (
        <section key={g.title} className="kv-card">
          <h2>{t(g.title)}</h2>
          {g.items.map((i) => (
            <Link key={i.url} to={i.url}>
              {t(i.title)}
            </Link>
          ))}
        </section>
      ))}
    </div>
  );
}
