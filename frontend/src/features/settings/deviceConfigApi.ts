// deviceConfigApi: payload replies. Secrets arrive masked; a masked or null secret sent back
// keeps the stored one.
import { invokeDirect } from '@/api/request';

export type DeviceConfig = Record<string, unknown> & { csms_enabled?: boolean; csms_url?: string | null };

export const deviceConfigApi = {
  getDeviceConfig: () => invokeDirect<DeviceConfig>('get_device_config'),
  updateDeviceConfig: (config: DeviceConfig) => invokeDirect<DeviceConfig>('update_device_config', { config }),
  /** The built-in receipt templates: the 58 mm one first, then the 80 mm one. */
  getDefaultReceiptTemplates: () => invokeDirect<[string, string]>('get_default_receipt_templates'),
  getDefaultLabelTemplate: () => invokeDirect<string>('get_default_label_template'),
  registerDevice: (deviceName: string, serverUrl: string, companyName: string) =>
    invokeDirect<DeviceConfig>('register_device', { deviceName, serverUrl, companyName }),
};
