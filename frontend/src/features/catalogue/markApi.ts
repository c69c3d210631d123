// markApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { MarkDTO, MarkEntity } from '@/api/records';

export const markApi = {
  getMarks: () => request<MarkEntity[]>('get_marks'),
  saveMark: (params: MarkDTO) => request<MarkEntity>('save_mark', params),
  deleteMark: (id: Id) => request<Ignored>('delete_mark', { id }),
};
