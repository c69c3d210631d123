// Report screens.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const ReportsPage = makePlaceholder('menu.report.title');
export const SummaryReportPage = makePlaceholder('menu.report.summary');
export const ProductBalancePage = makePlaceholder('menu.report.product_report');
export const MovementsReportPage = makePlaceholder('menu.report.product_movements');
export const FuelMovementsReportPage = makePlaceholder('menu.report.fuel_movements');
export const FuelSaleReportPage = makePlaceholder('menu.report.fuel_sale');
export const ClientsContractsPage = makePlaceholder('menu.report.client_report');
