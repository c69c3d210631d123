// syncApi: the synchronisation status (its envelope read by hand) and the server's device id the
// "sync:auth" event hands over (payload reply). The device token stays in the core.
import { invokeDirect, type ReplyEnvelope } from '@/api/request';
import type { Ignored } from '@/api/types';

export interface SyncStatus {
  state: string;
  device_id?: string | null;
  pending_changes?: number;
  last_sync_at?: string | null;
}

export const syncApi = {
  /** The status, or null when the reply carries none. */
  getStatus: async (): Promise<SyncStatus | null> =>
    (await invokeDirect<ReplyEnvelope<SyncStatus> | null>('sync_get_status'))?.result?.data ?? null,
  saveDeviceId: (deviceId: string | undefined) => invokeDirect<Ignored>('sync_save_device_id', { deviceId }),
};
