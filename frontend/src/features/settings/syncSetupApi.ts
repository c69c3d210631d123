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
