// Shift screens.
// The area's chunk, loaded when one of its screens is first opened.
export { ShiftPage } from '@/features/shifts/ShiftPage';
