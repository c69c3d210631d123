// Stores over a whole list of rows: load, save (replace by id or append), delete (remove
// locally), with `loading` and `error`. One store per catalogue table.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { actionRunner } from '@/stores/runAction';
import type { Id, Row } from '@/api/types';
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

export interface ListState<T extends WithId> {
  name: string;
  items: T[];
  loading: boolean;
  error: string | null;
  load: () => Promise<T[]>;
  save: (record: T) => Promise<T>;
  remove: (id: Id) => Promise<void>;
  restore?: (id: Id) => Promise<T>;
  clearError: () => void;
}

export interface ListCommands<T> {
  load: () => Promise<T[] | null>;
  save: (record: Row) => Promise<T>;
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

export function createListStore<T extends WithId>(
  name: string,
  commands: ListCommands<T>,
): UseBoundStore<StoreApi<ListState<T>>> {
  return create<ListState<T>>()((set) => {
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

type AnyRow = WithId & Record<string, unknown>;

export const useTankStore = createListStore<AnyRow>('tank-store', {
  load: tankApi.getTanks, save: tankApi.saveTank, remove: tankApi.deleteTank,
});
export const useGroupStore = createListStore<AnyRow>('group-store', {
  load: groupApi.getGroups, save: groupApi.saveGroup, remove: groupApi.deleteGroup,
});
export const useDiscountStore = createListStore<AnyRow>('discount-store', {
  load: discountApi.getDiscounts, save: discountApi.saveDiscount, remove: discountApi.deleteDiscount,
});
export const useTaxStore = createListStore<AnyRow>('tax-store', {
  load: taxApi.getTaxes, save: taxApi.saveTax, remove: taxApi.deleteTax,
});
export const useUnitStore = createListStore<AnyRow>('unit-store', {
  load: unitApi.getUnits, save: unitApi.saveUnit, remove: unitApi.deleteUnit,
});
export const useCameraStore = createListStore<AnyRow>('camera-store', {
  load: cameraApi.getCameras, save: cameraApi.saveCamera, remove: cameraApi.deleteCamera,
});
export const useMarkStore = createListStore<AnyRow>('mark-store', {
  load: markApi.getMarks, save: markApi.saveMark, remove: markApi.deleteMark,
});
export const useDispenserPortStore = createListStore<AnyRow>('dispenser-port-store', {
  load: dispenserPortApi.getDispenserPorts,
  save: dispenserPortApi.saveDispenserPort,
  remove: dispenserPortApi.deleteDispenserPort,
  restore: dispenserPortApi.restoreDispenserPort,
});
