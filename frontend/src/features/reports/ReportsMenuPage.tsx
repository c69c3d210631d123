// The reports menu: the report screens the user's roles allow, in the menu's order.
import { Link, useLocation } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { ROUTE_LIST } from '@/shell/routeList';
import { hasPermission } from '@/shell/roles';
import { useUserStore } from '@/stores/userStore';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';

const ENTRIES = [
  { route: ROUTE_LIST.summary, title: 'menu.report.summary', icon: 'pi pi-chart-pie' },
  { route: ROUTE_LIST.shiftReport, title: 'menu.report.shift_report', icon: 'pi pi-clock' },
  { route: ROUTE_LIST.productReport, title: 'menu.report.product_report', icon: 'pi pi-box' },
  { route: ROUTE_LIST.movementsReport, title: 'menu.report.product_movements', icon: 'pi pi-list' },
  { route: ROUTE_LIST.fuelMovements, title: 'menu.report.fuel_movements', icon: 'pi pi-gauge' },
  { route: ROUTE_LIST.fuelSale, title: 'menu.report.fuel_sale', icon: 'pi pi-car' },
  { route: ROUTE_LIST.clientReport, title: 'menu.report.client_report', icon: 'pi pi-users' },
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
