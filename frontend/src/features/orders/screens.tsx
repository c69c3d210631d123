// Order screens and the print test.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const OrderPage = makePlaceholder('menu.main.orders');
export const TestPrintPage = makePlaceholder('menu.nav.settings');
