// groupApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { CategoryReportFilter, CategoryReportRow, GroupDTO, GroupEntity } from '@/api/records';

export const groupApi = {
  getGroups: () => request<GroupEntity[]>('get_groups'),
  saveGroup: (params: GroupDTO) => request<GroupEntity>('save_group', params),
  deleteGroup: (id: Id) => request<Ignored>('delete_group', { id }),
  getCategoryReport: (params: CategoryReportFilter) => request<CategoryReportRow[]>('get_category_report', params),
};
