// Catalogue screens: products, groups, taxes, units, marks and the warehouse.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const ProductPage = makePlaceholder('menu.dictionary.products');
export { GroupPage } from '@/features/catalogue/referenceScreens';
export { TaxPage } from '@/features/catalogue/referenceScreens';
export { UnitPage } from '@/features/catalogue/referenceScreens';
export { MarkPage } from '@/features/catalogue/referenceScreens';
export const WarehousePage = makePlaceholder('menu.warehouse.title');
