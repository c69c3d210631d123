// shiftApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const shiftApi = {
  getShifts: <T = unknown>(params: Row) => request<T>('get_shifts', params),
  openShift: <T = unknown>(params: Row) => request<T>('open_shift', params),
  closeShift: <T = unknown>(params: Row) => request<T>('close_shift', params),
  getCloseBlockers: <T = unknown>() => request<T>('get_shift_close_blockers'),
  deleteShift: <T = unknown>(id: Id) => request<T>('delete_shift', { id }),
  getClosedShiftAt: <T = unknown>(at: string) => request<T>('get_closed_shift_at', { at }),
  getCurrentShift: <T = unknown>() => request<T>('get_current_shift'),

};
