// The reports menu: the report screens the user's roles allow, in the menu's order.
import { Link, useLocation } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { ROUTES } from '@/app/routeTable';
import { hasPermission } from '@/shell/roles';
import { useUserStore } from '@/stores/userStore';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';

const ENTRIES = [
  { route: ROUTES.summary, title: 'menu.report.summary', icon: 'pi pi-chart-pie' },
  { route: ROUTES.shiftReport, title: 'menu.report.shift_report', icon: 'pi pi-clock' },
  { route: ROUTES.productReport, title: 'menu.report.product_report', icon: 'pi pi-box' },
  { route: ROUTES.movementsReport, title: 'menu.report.product_movements', icon: 'pi pi-list' },
  { route: ROUTES.fuelMovements, title: 'menu.report.fuel_movements', icon: 'pi pi-gauge' },
  { route: ROUTES.fuelSale, title: 'menu.report.fuel_sale', icon: 'pi pi-car' },
  { route: ROUTES.clientReport, title: 'menu.report.client_report', icon: 'pi pi-users' },
] as const;

export function ReportsPage() {
  const { t } = useTranslation();
  const roles = useUserStore((s) => s.currentUser?.roles ?? null);
  const { pathname } = useLocation();
  const entries = ENTRIES.filter((e) => hasPermission(roles, e.route.guard));
  return (
    <ReportFrame title="menu.report.title" icon="pi pi-chart-bar" testId="reports-menu">
      <nav className="kv-report-menu" aria-label={t('menu.report.title')}>
        {entries.map((e) => (
          <Link key={e.route.path} to={e.route.path} className={pathname.startsWith(e.route.path) ? 'kv-active' : undefined}>
            <i className={e.icon} aria-hidden="true" />
            <span>{t(e.title)}</span>
          </Link>
        ))}
      </nav>
    </ReportFrame>
  );
}
