// The sync tab's rules that need no page: the wait a refused pairing asks for, the pairing QR
// code's text and the tone of a sync state.

/** The wait a failure text asks for ("Wait for 40s"): at least 5 s; null when it asks none. */
export function cooldownSeconds(failure: string): number | null {
  const match = /Wait for (\d+)s/i.exec(failure);
  return match ? Math.max(Number(match[1]), 5) : null;
}

/** The text of the pairing QR code. */
export function pairingQrText(deviceUuid: string, deviceName: string | null | undefined): string {
  return `korvane://pair?uuid=${deviceUuid}&name=${encodeURIComponent(deviceName || 'DRVT Device')}`;
}

/** The tone of a sync state in the status card and the header chip. */
export function syncStateTone(state: string | undefined): 'ok' | 'busy' | 'off' {
  if (state === 'Connected' || state === 'Syncing') return 'ok';
  if (state === 'Connecting' || state === 'Reconnecting') return 'busy';
  return 'off';
}
