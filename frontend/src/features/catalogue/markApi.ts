// markApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { MarkDTO } from '@/api/records';

export const markApi = {
  getMarks: () => invoke('get_marks'),
  saveMark: (params: MarkDTO) => invoke('save_mark', params),
  deleteMark: (id: Id) => invoke('delete_mark', { id: String(id) }),
};
