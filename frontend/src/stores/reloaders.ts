// The default sync reloads of the stores built so far; later stores register their own.
import { registerReloader } from '@/events/dispatch';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useGroupStore, useMarkStore, useTaxStore, useUnitStore } from '@/features/catalogue/stores';
import { useClientStore } from '@/features/clients/stores';
import { useDiscountStore } from '@/features/discounts/store';
import { useCameraStore, useDispenserPortStore, useTankStore } from '@/features/equipment/stores';
import { useProductStore } from '@/features/catalogue/productStore';
import { useUserStore } from '@/stores/userStore';

export function registerDefaultReloaders(): void {
  registerReloader('products', () => useProductStore.getState().loadProducts());
  registerReloader('units', () => useUnitStore.getState().load());
  registerReloader('marks', () => useMarkStore.getState().load());
  registerReloader('taxes', () => useTaxStore.getState().load());
  registerReloader('clients', () => useClientStore.getState().load());
  registerReloader('dispenser_ports', () => useDispenserPortStore.getState().load());
  registerReloader('tanks', () => useTankStore.getState().load());
  registerReloader('cameras', () => useCameraStore.getState().load());
  registerReloader('discounts', () => useDiscountStore.getState().load());
  registerReloader('groups', () => useGroupStore.getState().load());
  registerReloader('users', () => useUserStore.getState().loadUsers());
  registerReloader('device_config', () => useDeviceConfigStore.getState().fetchDeviceConfig());
}
