// Shift screens.
// The area's chunk, loaded when one of its screens is first opened; the shift report shows its
// title until it is built.
import { makePlaceholder } from '@/shell/Placeholder';

export { ShiftPage } from '@/features/shifts/ShiftPage';
export const ShiftReportPage = makePlaceholder('menu.report.shift_report');
