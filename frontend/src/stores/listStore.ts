// Stores over a whole list of rows: load, save (replace by id or append), delete (remove
// locally), with `loading` and `error`. Each catalogue and equipment table of a feature makes one.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { actionRunner } from '@/stores/runAction';
import type { Id } from '@/api/types';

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
