// The dispenser list of the configuration screen, in the operator's order, with the choices its
// forms offer (ports, cameras, tanks) and the nozzle commands of its dialog. A choice list that
// cannot be read stays empty; the other failures land in `error` and are raised again.
import { create } from 'zustand';
import type { CameraEntity, DispenserDTO, DispenserEntity, DispenserPortEntity, NozzleDTO, TankEntity } from '@/api/records';
import type { Id } from '@/api/types';
import { actionRunner, type LoadingState } from '@/stores/runAction';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { quietly } from '@/features/dispensers/dispenserFields';
import { cameraApi } from '@/features/equipment/cameraApi';
import { dispenserPortApi } from '@/features/equipment/dispenserPortApi';
import { tankApi } from '@/features/equipment/tankApi';

export interface DispenserListState extends LoadingState {
  dispensers: DispenserEntity[];
  ports: DispenserPortEntity[];
  cameras: CameraEntity[];
  tanks: TankEntity[];
  load: () => Promise<void>;
  save: (record: DispenserDTO) => Promise<void>;
  remove: (id: Id) => Promise<void>;
  /** The ports and cameras the dispenser form offers. */
  loadFormChoices: () => Promise<void>;
  /** The tanks the nozzle form offers. */
  loadTanks: () => Promise<void>;
  /** Saves the nozzle, then its own flow bound when one is given (null: the default again;
   *  undefined leaves it as it is); the bound in effect after it, or null when none was given. */
  saveNozzle: (dto: NozzleDTO, flowBound?: number | null) => Promise<number | null>;
  removeNozzle: (id: Id) => Promise<void>;
}

export const useDispenserListStore = create<DispenserListState>()((set) => {
  const run = actionRunner(set);
  return {
    dispensers: [],
    ports: [],
    cameras: [],
    tanks: [],
    loading: false,
    error: null,
    load: () =>
      run(async () => {
        set({ dispensers: useDispenserOrderStore.getState().adopt((await dispenserApi.getDispensers()) ?? []) });
      }),
    save: (record) =>
      run(async () => {
        await dispenserApi.saveDispenser(record);
      }),
    remove: (id) =>
      run(async () => {
        await dispenserApi.deleteDispenser(id);
      }),
    loadFormChoices: async () => {
      const [ports, cameras] = await Promise.all([quietly(dispenserPortApi.getDispenserPorts, []), quietly(cameraApi.getCameras, [])]);
      set({ ports, cameras });
    },
    loadTanks: async () => set({ tanks: await quietly(tankApi.getTanks, []) }),
    saveNozzle: (dto, flowBound) =>
      run(async () => {
        const saved = await dispenserApi.saveNozzle(dto);
        if (flowBound === undefined || !saved.id) return null;
        return dispenserApi.saveFlowBound(saved.id, flowBound);
      }),
    removeNozzle: (id) =>
      run(async () => {
        await dispenserApi.deleteNozzle(id);
      }),
  };
});
