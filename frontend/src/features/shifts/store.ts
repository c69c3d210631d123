// The shift store of a window: one page of shifts with its query, and the current shift.
import { create } from 'zustand';
import type { Id } from '@/api/types';
import type { DispenserEntity, ShiftCloseBlocker, ShiftDTO, ShiftEntity, ShiftTableRequest } from '@/api/records';
import { shiftApi } from '@/features/shifts/shiftApi';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { csmsStationsApi } from '@/features/ev/csmsStationsApi';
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

export type ShiftCloseOutcome =
  | { kind: 'blocked'; blockers: ShiftCloseBlocker[] }
  | { kind: 'closed'; shift: ShiftEntity; failedNozzles: string[] };

/** Clears the pumps' shift counters one nozzle after another, then, when the station has an EV
 *  charger, asks the charging service to reset its chargers' shift counters (a failure there is
 *  only logged); answers the nozzles whose counter failed. */
async function clearShiftCounters(): Promise<string[]> {
  const failed: string[] = [];
  const dispensers = (await dispenserApi.getDispensers()) ?? [];
  await clearPumpCounters(dispensers, failed);
  if (dispensers.some((d) => d.dispenser_type === 'EvCharger')) {
    await csmsStationsApi.resetShifts().catch((e: unknown) => console.error('[Shift] resetting EV shift counters', e));
  }
  return failed;
}

async function clearPumpCounters(dispensers: DispenserEntity[], failed: string[]): Promise<void> {
  const capabilities = new Map<string, boolean>();
  for (const d of dispensers) {
    if (d.dispenser_type === 'EvCharger' || d.state === 'Inactive') continue;
    const protocol = d.port?.protocol ?? '';
    if (protocol && !capabilities.has(protocol)) {
      const caps = await dispenserApi.getProtocolCapabilities(protocol).catch(() => null);
      capabilities.set(protocol, caps?.clear_shift_totals !== false);
    }
    if (protocol && capabilities.get(protocol) === false) continue;
    for (const n of d.nozzles) {
      if (!n.id) continue;
      try {
        await dispenserApi.clearShiftTotal(n.id);
      } catch {
        failed.push(`${d.name || d.id || '?'} / ${n.address}`);
      }
    }
  }
}

/** A call that, while it runs, answers a second caller with the same promise. */
function once<A extends unknown[], R>(work: (...args: A) => Promise<R>): (...args: A) => Promise<R> {
  let running: Promise<R> | null = null;
  return (...args) => {
    if (!running) {
      running = work(...args).finally(() => {
        running = null;
      });
    }
    return running;
  };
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
  /** Closes the open shift unless something holds it (then answers what does and closes
   *  nothing); before the close the pumps' shift counters are cleared, and the nozzles where that
   *  failed are answered. A second call while one runs shares it. */
  closeShiftChecked: (dto: ShiftDTO) => Promise<ShiftCloseOutcome>;
  deleteShift: (id: Id) => Promise<void>;
  getCurrentShift: () => Promise<ShiftEntity | null>;
  changePage: (page: number) => Promise<void>;
}

const START: ShiftQuery = { first: 0, rows: 25, page: 1, sortField: 'DOpen', sortOrder: 'Desc', filters: {} };

export const useShiftStore = create<ShiftState>()((set, get) => {
  const run = actionRunner(set);
  const closeShift = once(async (dto: ShiftDTO) => {
    const shift = await run(() => shiftApi.closeShift(dto));
    set({ currentShift: null });
    await get().loadShifts();
    return shift;
  });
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
    openShift: once(async (dto: ShiftDTO) => {
      const shift = await run(() => shiftApi.openShift(dto));
      set({ currentShift: shift });
      await get().loadShifts();
      return shift;
    }),
    closeShift,
    closeShiftChecked: once(async (dto: ShiftDTO): Promise<ShiftCloseOutcome> => {
      const blockers = (await run(() => shiftApi.getCloseBlockers())) ?? [];
      if (blockers.length > 0) return { kind: 'blocked', blockers };
      const failedNozzles = await clearShiftCounters().catch((e: unknown) => {
        console.error('[Shift] clearing shift counters', e);
        return [] as string[];
      });
      const shift = await closeShift(dto);
      return { kind: 'closed', shift, failedNozzles };
    }),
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
