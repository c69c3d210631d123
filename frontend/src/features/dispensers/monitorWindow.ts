// Opening a dispenser monitor window from the main window: the lowest free number 1 to 6 under
// the settings' limit; at the limit the last monitor is brought forward and "limit" answered.
// Where no desktop shell runs (the browser build) the monitor route opens in a new tab.
import type { Transport } from '@/app/transport';
import { translate } from '@/i18n';
import { MONITOR_PREFIX } from '@/shell/windowMode';

export const MONITOR_NUMBERS = [1, 2, 3, 4, 5, 6] as const;

/** The number of a new monitor window, or null at the limit. */
export function nextMonitorNumber(openLabels: readonly string[], limit: number): number | null {
  const monitors = openLabels.filter((l) => l.startsWith(MONITOR_PREFIX));
  if (monitors.length >= limit) return null;
  return MONITOR_NUMBERS.find((n) => !monitors.includes(`${MONITOR_PREFIX}-${n}`)) ?? null;
}

export function monitorTitle(n: number): string {
  return n > 1 ? `${translate('dispenser_monitoring.title')} ${n}` : translate('dispenser_monitoring.title');
}

export async function openMonitorWindow(t: Transport, limit: number): Promise<'opened' | 'limit'> {
  let labels: string[];
  try {
    labels = await t.invoke<string[]>('plugin:window|get_all_windows');
  } catch {
    window.open('/dispenser-monitor/', '_blank');
    return 'opened';
  }
  const n = nextMonitorNumber(labels, limit);
  if (n === null) {
    const last = labels.filter((l) => l.startsWith(MONITOR_PREFIX)).at(-1);
    if (last) {
      await t.invoke('plugin:window|unminimize', { label: last }).catch(() => undefined);
      await t.invoke('plugin:window|set_focus', { label: last }).catch(() => undefined);
    }
    return 'limit';
  }
  const open = labels.filter((l) => l.startsWith(MONITOR_PREFIX)).length;
  const d = 32 * (open % 4);
  await t.invoke('plugin:webview|create_webview_window', {
    options: {
      label: `${MONITOR_PREFIX}-${n}`, url: 'index.html', title: monitorTitle(n), width: 1100, height: 640, minWidth: 480, minHeight: 240,
      decorations: false, resizable: true, center: open === 0, x: open === 0 ? undefined : 160 + d, y: open === 0 ? undefined : 120 + d,
    },
  });
  return 'opened';
}
