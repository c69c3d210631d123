// Catalogue screens: products, groups, taxes, units, marks and the warehouse.
// The area's chunk, loaded when one of its screens is first opened.
export { ProductPage } from '@/features/catalogue/productPage';
export { GroupPage } from '@/features/catalogue/referenceScreens';
export { TaxPage } from '@/features/catalogue/referenceScreens';
export { UnitPage } from '@/features/catalogue/referenceScreens';
export { MarkPage } from '@/features/catalogue/referenceScreens';
export { WarehousePage } from '@/features/catalogue/productPage';
