// tankApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { TankDTO, TankEntity } from '@/api/records';

export const tankApi = {
  getTanks: () => request<TankEntity[]>('get_tanks'),
  saveTank: (params: TankDTO) => request<TankEntity>('save_tank', params),
  deleteTank: (id: Id) => request<Ignored>('delete_tank', { id }),
};
