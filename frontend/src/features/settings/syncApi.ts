// syncApi: the synchronisation status (its envelope read by hand) and the server's device id the
// "sync:auth" event hands over (payload reply). The device token stays in the core.
import { invoke, type ReplyOf } from '@/api/request';

export type SyncStatus = ReplyOf<'sync_get_status'>;

export const syncApi = {
  /** The status, or null when the reply carries none. */
  getStatus: async (): Promise<SyncStatus | null> =>
    (await invoke('sync_get_status')) ?? null,
  saveDeviceId: (deviceId: string) => invoke('sync_save_device_id', { deviceId }),
};
