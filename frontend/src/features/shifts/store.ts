// The shift store of a window: one page of shifts with its query, and the current shift.
import { create } from 'zustand';
import type { Id } from '@/api/types';
import type { ShiftDTO, ShiftEntity, ShiftTableRequest } from '@/api/records';
import { shiftApi } from '@/features/shifts/shiftApi';
import { shiftFilterOf, type ShiftListFilters } from '@/features/shifts/shiftModel';
import { actionRunner } from '@/stores/runAction';
import type { Pagination } from '@/stores/pagedStore';

export interface ShiftQuery {
  first: number;
  rows: number;
  page: number;
  sortField: ShiftTableRequest['sort_field'];
  sortOrder: 'Asc' | 'Desc';
  filters: ShiftListFilters;
}

interface ShiftState {
  shifts: ShiftEntity[];
  pagination: Pagination;
  loading: boolean;
  error: string | null;
  query: ShiftQuery;
  currentShift: ShiftEntity | null;
  loadShifts: (change?: Partial<ShiftQuery>) => Promise<void>;
  openShift: (dto: ShiftDTO) => Promise<ShiftEntity>;
  closeShift: (dto: ShiftDTO) => Promise<ShiftEntity>;
  deleteShift: (id: Id) => Promise<void>;
  getCurrentShift: () => Promise<ShiftEntity | null>;
  changePage: (page: number) => Promise<void>;
}

const START: ShiftQuery = { first: 0, rows: 25, page: 1, sortField: 'DOpen', sortOrder: 'Desc', filters: {} };

export const useShiftStore = create<ShiftState>()((set, get) => {
  const run = actionRunner(set);
  return {
    shifts: [],
    pagination: { page: 0, count: 0, limit: 0, pageCount: 0 },
    loading: false,
    error: null,
    query: START,
    currentShift: null,
    loadShifts: (change = {}) => {
      const merged = { ...get().query, ...change };
      const query = change.filters !== undefined ? { ...merged, first: 0, page: 1 } : merged;
      set({ query });
      return run(async () => {
        const reply = await shiftApi.getShifts({
          first: query.first,
          rows: query.rows,
          page: query.page,
          sort_field: query.sortField,
          sort_order: query.sortOrder,
          filters: shiftFilterOf(query.filters),
        });
        const { items, ...pagination } = reply ?? { items: [], page: 1, count: 0, limit: query.rows, pageCount: 0 };
        set({ shifts: items ?? [], pagination });
      });
    },
    openShift: async (dto) => {
      const shift = await run(() => shiftApi.openShift(dto));
      set({ currentShift: shift });
      await get().loadShifts();
      return shift;
    },
    closeShift: async (dto) => {
      const shift = await run(() => shiftApi.closeShift(dto));
      set({ currentShift: null });
      await get().loadShifts();
      return shift;
    },
    deleteShift: async (id) => {
      await run(() => shiftApi.deleteShift(id));
      await get().loadShifts();
    },
    getCurrentShift: () =>
      run(async () => {
        const shift = await shiftApi.getCurrentShift();
        set({ currentShift: shift ?? null });
        return shift ?? null;
      }),
    changePage: (page) => {
      const p = Math.max(1, page);
      return get().loadShifts({ page: p, first: (p - 1) * get().query.rows });
    },
  };
});
