// shiftApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { ShiftDTO, ShiftTableRequest } from '@/api/records';

export const shiftApi = {
  getShifts: (params: ShiftTableRequest) => invoke('get_shifts', params),
  openShift: (params: ShiftDTO) => invoke('open_shift', params),
  closeShift: (params: ShiftDTO) => invoke('close_shift', params),
  getCloseBlockers: () => invoke('get_shift_close_blockers'),
  deleteShift: (id: Id) => invoke('delete_shift', { id: String(id) }),
  getClosedShiftAt: (at: string) => invoke('get_closed_shift_at', { at }),
  getCurrentShift: () => invoke('get_current_shift'),
};
