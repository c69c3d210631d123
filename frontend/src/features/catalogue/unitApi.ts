// unitApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { UnitDTO } from '@/api/records';

export const unitApi = {
  getUnits: () => invoke('get_units'),
  saveUnit: (params: UnitDTO) => invoke('save_unit', params),
  deleteUnit: (id: Id) => invoke('delete_unit', { id: String(id) }),
};
