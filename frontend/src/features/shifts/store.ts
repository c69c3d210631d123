// The paged shift store.
import { createPagedStore } from '@/stores/pagedStore';
import type { ShiftDTO, ShiftEntity, ShiftTableRequest } from '@/api/records';
import { shiftApi } from '@/features/shifts/shiftApi';

export const useShiftStore = createPagedStore<ShiftEntity, ShiftDTO, ShiftTableRequest>(
  { sortField: 'DOpen', sortOrder: 'Desc' },
  { list: shiftApi.getShifts, save: shiftApi.openShift, remove: shiftApi.deleteShift },
);
