// EV charging screens and the charging-service login.
// The area's chunk, loaded when one of its screens is first opened.
export { EvDashboardPage } from '@/features/ev/EvDashboardPage';
export { EvTransactionsPage } from '@/features/ev/EvTransactionsPage';
export { EvIdTagsPage } from '@/features/ev/EvIdTagsPage';
export { EvApiKeysPage } from '@/features/ev/EvApiKeysPage';
export { EvMonitoringPage } from '@/features/ev/EvMonitoringPage';
export { EvAnalyticsPage } from '@/features/ev/EvAnalyticsPage';
export { EvStationsPage } from '@/features/ev/EvStationsPage';
export { EvStationDetailPage } from '@/features/ev/EvStationDetailPage';
export { CsmsLoginPage } from '@/features/ev/CsmsLoginPage';
