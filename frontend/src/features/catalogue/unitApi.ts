// unitApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { UnitDTO, UnitEntity } from '@/api/records';

export const unitApi = {
  getUnits: () => request<UnitEntity[]>('get_units'),
  saveUnit: (params: UnitDTO) => request<UnitEntity>('save_unit', params),
  deleteUnit: (id: Id) => request<Ignored>('delete_unit', { id }),
};
