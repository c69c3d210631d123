// "DeviceConfigStore": the device configuration; failures only set `error`.
import { create } from 'zustand';
import { deviceConfigApi, type DeviceConfig } from '@/features/settings/deviceConfigApi';

interface DeviceConfigState {
  deviceConfig: DeviceConfig | null;
  isLoading: boolean;
  error: string | null;
  fetchDeviceConfig: () => Promise<DeviceConfig | null>;
  updateDeviceConfig: (config: DeviceConfig) => Promise<DeviceConfig | null>;
  registerDevice: (deviceName: string, serverUrl: string, companyName: string) => Promise<DeviceConfig | null>;
  reset: () => void;
}

export const useDeviceConfigStore = create<DeviceConfigState>()((set) => {
  const keep = async (work: () => Promise<DeviceConfig>) => {
    set({ isLoading: true, error: null });
    try {
      const deviceConfig = await work();
      set({ deviceConfig, isLoading: false });
      return deviceConfig;
    } catch (e) {
      set({ isLoading: false, error: e instanceof Error ? e.message : String(e) });
      return null;
    }
  };
  return {
    deviceConfig: null,
    isLoading: false,
    error: null,
    fetchDeviceConfig: () => keep(() => deviceConfigApi.getDeviceConfig()),
    updateDeviceConfig: (config) => keep(() => deviceConfigApi.updateDeviceConfig(config)),
    registerDevice: (n, u, c) => keep(() => deviceConfigApi.registerDevice(n, u, c)),
    reset: () => set({ deviceConfig: null, isLoading: false, error: null }),
  };
});
