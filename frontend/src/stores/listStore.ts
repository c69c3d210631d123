// Stores over a whole list of rows: load, save (replace by id or append), delete (remove
// locally), with `loading` and `error`. One store per catalogue table.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { actionRunner } from '@/stores/runAction';
import type { Id } from '@/api/types';
import type {
  CameraDTO, CameraEntity, DiscountDTO, DiscountEntity, DispenserPortDTO, DispenserPortEntity, GroupDTO, GroupEntity, MarkDTO,
  MarkEntity, TankDTO, TankEntity, TaxDTO, TaxEntity, UnitDTO, UnitEntity,
} from '@/api/records';
import { cameraApi } from '@/api/modules/cameraApi';
import { discountApi } from '@/api/modules/discountApi';
import { dispenserPortApi } from '@/api/modules/dispenserPortApi';
import { groupApi } from '@/api/modules/groupApi';
import { markApi } from '@/api/modules/markApi';
import { tankApi } from '@/api/modules/tankApi';
import { taxApi } from '@/api/modules/taxApi';
import { unitApi } from '@/api/modules/unitApi';

export interface WithId {
  id?: Id | null;
}

export interface ListState<T extends WithId, D = T> {
  name: string;
  items: T[];
  loading: boolean;
  error: string | null;
  load: () => Promise<T[]>;
  save: (record: D) => Promise<T>;
  remove: (id: Id) => Promise<void>;
  restore?: (id: Id) => Promise<T>;
  clearError: () => void;
}

/** The commands of a list: `save` takes the argument record `D` and answers the stored row. */
export interface ListCommands<T, D> {
  load: () => Promise<T[] | null>;
  save: (record: D) => Promise<T>;
  remove: (id: Id) => Promise<unknown>;
  restore?: (id: Id) => Promise<T>;
}

/** Replaces the row with the same id, or appends it. */
export function upsertById<T extends WithId>(items: T[], row: T): T[] {
  const at = row.id === undefined || row.id === null ? -1 : items.findIndex((r) => r.id === row.id);
  if (at < 0) return [...items, row];
  const copy = items.slice();
  copy[at] = row;
  return copy;
}

export function createListStore<T extends WithId, D = T>(
  name: string,
  commands: ListCommands<T, D>,
): UseBoundStore<StoreApi<ListState<T, D>>> {
  return create<ListState<T, D>>()((set) => {
    const run = actionRunner(set);
    const restore = commands.restore;
    return {
      name,
      items: [],
      loading: false,
      error: null,
      load: () =>
        run(async () => {
          const items = (await commands.load()) ?? [];
          set({ items });
          return items;
        }),
      save: (record) =>
        run(async () => {
          const row = await commands.save(record);
          set((s) => ({ items: upsertById(s.items, row) }));
          return row;
        }),
      remove: (id) =>
        run(async () => {
          await commands.remove(id);
          set((s) => ({ items: s.items.filter((r) => r.id !== id) }));
        }),
      ...(restore
        ? {
            restore: (id: Id) =>
              run(async () => {
                const row = await restore(id);
                set((s) => ({ items: upsertById(s.items, row) }));
                return row;
              }),
          }
        : {}),
      clearError: () => set({ error: null }),
    };
  });
}

export const useTankStore = createListStore<TankEntity, TankDTO>('tank-store', {
  load: tankApi.getTanks, save: tankApi.saveTank, remove: tankApi.deleteTank,
});
export const useGroupStore = createListStore<GroupEntity, GroupDTO>('group-store', {
  load: groupApi.getGroups, save: groupApi.saveGroup, remove: groupApi.deleteGroup,
});
export const useDiscountStore = createListStore<DiscountEntity, DiscountDTO>('discount-store', {
  load: discountApi.getDiscounts, save: discountApi.saveDiscount, remove: discountApi.deleteDiscount,
});
export const useTaxStore = createListStore<TaxEntity, TaxDTO>('tax-store', {
  load: taxApi.getTaxes, save: taxApi.saveTax, remove: taxApi.deleteTax,
});
export const useUnitStore = createListStore<UnitEntity, UnitDTO>('unit-store', {
  load: unitApi.getUnits, save: unitApi.saveUnit, remove: unitApi.deleteUnit,
});
export const useCameraStore = createListStore<CameraEntity, CameraDTO>('camera-store', {
  load: cameraApi.getCameras, save: cameraApi.saveCamera, remove: cameraApi.deleteCamera,
});
export const useMarkStore = createListStore<MarkEntity, MarkDTO>('mark-store', {
  load: markApi.getMarks, save: markApi.saveMark, remove: markApi.deleteMark,
});
export const useDispenserPortStore = createListStore<DispenserPortEntity, DispenserPortDTO>('dispenser-port-store', {
  load: dispenserPortApi.getDispenserPorts,
  save: dispenserPortApi.saveDispenserPort,
  remove: dispenserPortApi.deleteDispenserPort,
  restore: dispenserPortApi.restoreDispenserPort,
});
