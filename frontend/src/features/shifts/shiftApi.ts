// shiftApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { PagedResponse, ShiftCloseBlocker, ShiftDTO, ShiftEntity, ShiftTableRequest } from '@/api/records';

export const shiftApi = {
  getShifts: (params: ShiftTableRequest) => request<PagedResponse<ShiftEntity>>('get_shifts', params),
  openShift: (params: ShiftDTO) => request<ShiftEntity>('open_shift', params),
  closeShift: (params: ShiftDTO) => request<ShiftEntity>('close_shift', params),
  getCloseBlockers: () => request<ShiftCloseBlocker[]>('get_shift_close_blockers'),
  deleteShift: (id: Id) => request<Ignored>('delete_shift', { id }),
  getClosedShiftAt: (at: string) => request<ShiftEntity | null>('get_closed_shift_at', { at }),
  getCurrentShift: () => request<ShiftEntity | null>('get_current_shift'),
};
