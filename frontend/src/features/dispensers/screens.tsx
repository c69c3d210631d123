// The dispenser configuration screen: the dispensers in the operator's order with their address
// conflicts, filters, bulk delete and drag reordering, the dispenser form, the nozzle
// (connector) management and the diagnostics dialog whose reads the pump answers through
// "HubEvent".
export { DispenserPage } from '@/features/dispensers/DispenserPage';
