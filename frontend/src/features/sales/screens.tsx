// The sales area's screens by the names the route table gives; the area's chunk, loaded when one
// of them is first opened.
export { HomePage } from '@/features/sales/HomePage';
export { DispenserMonitorPage, DispenserMonitorView } from '@/features/sales/MonitorPage';
