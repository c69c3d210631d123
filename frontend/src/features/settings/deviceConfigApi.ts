// deviceConfigApi: payload replies. Secrets arrive masked; a masked or null secret sent back
// keeps the stored one.
import { invoke } from '@/api/request';
import type { DeviceConfigEntity } from '@/api/records';

export type DeviceConfig = DeviceConfigEntity;

export const deviceConfigApi = {
  getDeviceConfig: () => invoke('get_device_config'),
  updateDeviceConfig: (config: DeviceConfig) => invoke('update_device_config', { config }),
  /** The built-in receipt templates: the 58 mm one first, then the 80 mm one. */
  getDefaultReceiptTemplates: () => invoke('get_default_receipt_templates'),
  getDefaultLabelTemplate: () => invoke('get_default_label_template'),
  registerDevice: (deviceName: string, serverUrl: string, companyName: string) =>
    invoke('register_device', { deviceName, serverUrl, companyName }),
};
