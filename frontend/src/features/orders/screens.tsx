// Order screens and the print test.
// The area's chunk, loaded when one of its screens is first opened.
export { OrderPage } from '@/features/orders/OrderPage';
export { TestPrintPage } from '@/features/orders/TestPrintPage';
