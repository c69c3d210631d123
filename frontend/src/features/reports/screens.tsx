// Report screens: the reports menu, the summary, the documents and lines, the dispenser
// counters, the fuel dispensed, the clients and contracts, the product turnover and the shift
// report. The area's chunk, loaded when one of them is first opened.
export { ReportsPage } from '@/features/reports/ReportsMenuPage';
export { SummaryReportPage } from '@/features/reports/SummaryReportPage';
export { ProductBalancePage } from '@/features/reports/ProductBalancePage';
export { MovementsReportPage } from '@/features/reports/MovementsReportPage';
export { FuelMovementsReportPage } from '@/features/reports/FuelMovementsReportPage';
export { FuelSaleReportPage } from '@/features/reports/FuelSaleReportPage';
export { ClientsContractsPage } from '@/features/reports/ClientsContractsPage';
export { ShiftReportPage } from '@/features/reports/ShiftReportPage';
