// The list stores of the equipment tables (tanks, cameras and dispenser ports), and the names of
// this machine's serial ports the equipment forms offer.
import { create } from 'zustand';
import { createListStore } from '@/stores/listStore';
import type { CameraDTO, CameraEntity, DispenserPortDTO, DispenserPortEntity, TankDTO, TankEntity } from '@/api/records';
import { cameraApi } from '@/features/equipment/cameraApi';
import { dispenserPortApi, machineSerialPorts } from '@/features/equipment/dispenserPortApi';
import { tankApi } from '@/features/equipment/tankApi';

export const useTankStore = createListStore<TankEntity, TankDTO>('tank-store', {
  load: tankApi.getTanks, save: tankApi.saveTank, remove: tankApi.deleteTank,
});
export const useCameraStore = createListStore<CameraEntity, CameraDTO>('camera-store', {
  load: cameraApi.getCameras, save: cameraApi.saveCamera, remove: cameraApi.deleteCamera,
});
export const useDispenserPortStore = createListStore<DispenserPortEntity, DispenserPortDTO>('dispenser-port-store', {
  load: dispenserPortApi.getDispenserPorts,
  save: dispenserPortApi.saveDispenserPort,
  remove: dispenserPortApi.deleteDispenserPort,
  restore: dispenserPortApi.restoreDispenserPort,
});

/** Restores the deleted port of that name; false when there is none. */
export async function restoreDeletedPort(name: string): Promise<boolean> {
  const all = (await dispenserPortApi.getAllDispenserPorts()) ?? [];
  const found = all.find((p) => p.deleted_at && p.port_name === name);
  const restore = useDispenserPortStore.getState().restore;
  if (!found?.id || !restore) return false;
  await restore(found.id);
  return true;
}

/** The machine's serial ports by name; a failed enumeration reads as none. */
export const useMachinePortStore = create<{ ports: string[]; loading: boolean; load: () => Promise<void> }>()((set) => ({
  ports: [],
  loading: false,
  load: async () => {
    set({ loading: true });
    set({ ports: await machineSerialPorts(), loading: false });
  },
}));
