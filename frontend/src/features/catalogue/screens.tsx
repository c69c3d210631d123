// Catalogue screens: products, groups, taxes, units, marks and the warehouse.
// The area's chunk, loaded when one of its screens is first opened.
export { ProductPage } from '@/features/catalogue/productPage';
export { GroupPage } from '@/features/catalogue/GroupPage';
export { TaxPage } from '@/features/catalogue/TaxPage';
export { UnitPage } from '@/features/catalogue/UnitPage';
export { MarkPage } from '@/features/catalogue/MarkPage';
export { WarehousePage } from '@/features/catalogue/productPage';
