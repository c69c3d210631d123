// Which kind of window this document runs in.
export const MONITOR_PREFIX = 'dispenser-monitor';

export function isMonitorLabel(label: string | null | undefined): boolean {
  return typeof label === 'string' && label.startsWith(MONITOR_PREFIX);
}

/** The number after "dispenser-monitor-", or none. */
export function monitorNumber(label: string): number | null {
  if (!label.startsWith(`${MONITOR_PREFIX}-`)) return null;
  const rest = label.slice(MONITOR_PREFIX.length + 1);
  return /^\d+$/.test(rest) ? Number(rest) : null;
}

/** The label of this window; "main" when the shell does not say otherwise. */
export function currentWindowLabel(): string {
  try {
    const label = (window as Window & { __DORVANT_LABEL__?: unknown }).__DORVANT_LABEL__;
    return typeof label === 'string' && label.length > 0 ? label : 'main';
  } catch {
    return 'main';
  }
}

export function isMonitorWindow(): boolean {
  try {
    return isMonitorLabel(currentWindowLabel());
  } catch {
    return false;
  }
}
