// The discount screen.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const DiscountPage = makePlaceholder('menu.dictionary.discounts');
