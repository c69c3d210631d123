// tankApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { TankDTO } from '@/api/records';

export const tankApi = {
  getTanks: () => invoke('get_tanks'),
  saveTank: (params: TankDTO) => invoke('save_tank', params),
  deleteTank: (id: Id) => invoke('delete_tank', { id: String(id) }),
};
