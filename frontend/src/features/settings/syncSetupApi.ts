// syncSetupApi: pairing the till with the portal (bare reply records, failures inside them) and
// steering the engine, the reset and the unpair (envelopes; a failure rejects with its text).
import { invoke } from '@/api/request';

export type PairingMode = 'merge' | 'wipe';

export const syncSetupApi = {
  setupByCode: (code: string, mode: PairingMode) =>
    invoke('sync_setup_by_code', { serverUrl: null, code, mode }),
  login: (serverUrl: string | null, login: string, password: string) =>
    invoke('sync_setup_login', { serverUrl, login, password }),
  departments: (serverUrl: string | null, accessToken: string, companyId: string) =>
    invoke('sync_setup_departments', { serverUrl, accessToken, companyId }),
  complete: (args: {
    serverUrl: string | null;
    accessToken: string;
    companyId: string;
    companyName: string;
    departmentId: string;
    departmentName: string;
    mode: PairingMode;
  }) => invoke('sync_setup_complete', args),
  connect: () => invoke('sync_connect'),
  disconnect: () => invoke('sync_disconnect'),
  force: () => invoke('sync_force'),
  resetLocalData: () => invoke('sync_reset_local_data'),
  unpair: () => invoke('sync_unpair_with_full_sync'),
};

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
