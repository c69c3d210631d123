// updateApi: the mobile till's update commands: the offer of a newer version, and the download
// of its package (verified by the core; its progress arrives as "android-update-progress").
// Each answers its value itself; a failure rejects with the core's text.
import { invoke } from '@/api/request';

export const updateApi = {
  checkAndroid: () => invoke('android_update_check'),
  /** The downloaded package's path. */
  downloadAndroid: (url: string) => invoke('android_update_download', { url }),
};
