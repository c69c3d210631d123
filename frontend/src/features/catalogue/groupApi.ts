// groupApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { GroupDTO } from '@/api/records';

export const groupApi = {
  getGroups: () => invoke('get_groups'),
  saveGroup: (params: GroupDTO) => invoke('save_group', params),
  deleteGroup: (id: Id) => invoke('delete_group', { id: String(id) }),
};
