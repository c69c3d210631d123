// The default sync reloads of the stores built so far; later stores register their own. The
// feature stores come with their screens' chunks, not with the entry module: a reload imports
// its store (at once when a screen has brought it already).
import { registerReloader } from '@/events/dispatch';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useUserStore } from '@/stores/userStore';

const catalogue = () => import('@/features/catalogue/stores');
const equipment = () => import('@/features/equipment/stores');

export function registerDefaultReloaders(): void {
  registerReloader('products', async () =>
    (await import('@/features/catalogue/productStore')).useProductStore.getState().loadProducts(),
  );
  registerReloader('units', async () => (await catalogue()).useUnitStore.getState().load());
  registerReloader('marks', async () => (await catalogue()).useMarkStore.getState().load());
  registerReloader('taxes', async () => (await catalogue()).useTaxStore.getState().load());
  registerReloader('clients', async () => (await import('@/features/clients/stores')).useClientStore.getState().load());
  registerReloader('dispenser_ports', async () => (await equipment()).useDispenserPortStore.getState().load());
  registerReloader('tanks', async () => (await equipment()).useTankStore.getState().load());
  registerReloader('cameras', async () => (await equipment()).useCameraStore.getState().load());
  registerReloader('discounts', async () => (await import('@/features/discounts/store')).useDiscountStore.getState().load());
  registerReloader('groups', async () => (await catalogue()).useGroupStore.getState().load());
  registerReloader('users', () => useUserStore.getState().loadUsers());
  registerReloader('device_config', () => useDeviceConfigStore.getState().fetchDeviceConfig());
}
