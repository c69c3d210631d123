// The dispenser monitor: as a page of the browser build, and as the body of a monitor window.
import { MonitorGrid, useMonitorSubscriptions } from '@/features/dispensers/MonitorGrid';
import '@/features/sales/sales.css';

/** The dispenser monitor as a page of the browser build (the main window's events feed it). */
export function DispenserMonitorPage() {
  return (
    <div className="kv-monitor" data-testid="monitor-page">
      <MonitorGrid />
    </div>
  );
}

/** The dispenser monitor inside a monitor window, which hears "HubEvent" on its own. */
export function DispenserMonitorView() {
  useMonitorSubscriptions();
  return <MonitorGrid />;
}
