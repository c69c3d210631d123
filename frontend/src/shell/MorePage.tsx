// The More screen: the user, roles, logout, settings and profile, the menu by all roles.
import { Link, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { useUserStore } from '@/stores/userStore';
import { filterMenu } from '@/shell/roles';
import { FUEL_MENU } from '@/shell/menus';
import { paths } from '@/shell/paths';

const HIDDEN = new Set(['/', '/shift/', '/orders/']);

export function MorePage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const user = useUserStore((s) => s.currentUser);
  const logout = useUserStore((s) => s.logout);
  const groups = filterMenu(
    FUEL_MENU.filter((g) => g.title !== 'menu.report.title').map((g) => ({ ...g, items: g.items.filter((i) => !HIDDEN.has(i.url)) })),
    user?.roles ?? null,
  );
  return (
    <div className="kv-screen">
      <h1>{user?.full_name || user?.username || '—'}</h1>
      {user?.phone_number && <p className="kv-muted">{user.phone_number}</p>}
      <div className="kv-more-links">
        <Link to={paths.settings()}>{t('menu.nav.settings')}</Link>
        <Link to={paths.profile()}>{t('menu.nav.profile')}</Link>
        <Button type="button" text label={t('menu.nav.logout')} onClick={() => void logout().finally(() => navigate(paths.login()))} />
      </div>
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
