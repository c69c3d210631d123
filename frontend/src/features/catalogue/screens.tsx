// Catalogue screens: products, groups, taxes, units, marks and the warehouse.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export { ProductPage } from '@/features/catalogue/productPage';
export const GroupPage = makePlaceholder('menu.dictionary.groups');
export const TaxPage = makePlaceholder('menu.dictionary.taxes');
export const UnitPage = makePlaceholder('menu.dictionary.units');
export const MarkPage = makePlaceholder('menu.dictionary.marks');
export { WarehousePage } from '@/features/catalogue/productPage';
