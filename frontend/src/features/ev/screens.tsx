// EV charging screens and the charging-service login.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export { EvDashboardPage } from '@/features/ev/EvDashboardPage';
export { EvTransactionsPage } from '@/features/ev/EvTransactionsPage';
export { EvIdTagsPage } from '@/features/ev/EvIdTagsPage';
export { EvApiKeysPage } from '@/features/ev/EvApiKeysPage';
export { EvMonitoringPage } from '@/features/ev/EvMonitoringPage';
export { EvAnalyticsPage } from '@/features/ev/EvAnalyticsPage';

export const EvStationsPage = makePlaceholder('menu.ev.stations');
export const EvStationDetailPage = makePlaceholder('menu.ev.stations');
export const CsmsLoginPage = makePlaceholder('menu.ev.title');
