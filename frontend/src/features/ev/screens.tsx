// EV charging screens and the charging-service login.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export { EvStationsPage } from '@/features/ev/EvStationsPage';
export { EvStationDetailPage } from '@/features/ev/EvStationDetailPage';
export { CsmsLoginPage } from '@/features/ev/CsmsLoginPage';

export const EvDashboardPage = makePlaceholder('menu.ev.dashboard');
export const EvIdTagsPage = makePlaceholder('menu.ev.id_tags');
export const EvAnalyticsPage = makePlaceholder('menu.ev.analytics');
export const EvTransactionsPage = makePlaceholder('menu.ev.transactions');
export const EvMonitoringPage = makePlaceholder('menu.ev.monitoring');
export const EvApiKeysPage = makePlaceholder('menu.ev.api_keys');
