// Shift screens.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const ShiftPage = makePlaceholder('menu.main.shifts');
export const ShiftReportPage = makePlaceholder('menu.report.shift_report');
