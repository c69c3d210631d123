// limitApi: the limits of a contract car, one method per command.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { LimitDTO } from '@/api/records';

export const limitApi = {
  getLimitsByContractCarId: (id: Id) => invoke('get_limits_by_contract_car_id', { id: String(id) }),
  saveLimit: (params: LimitDTO) => invoke('save_limit', params),
  deleteLimit: (id: Id) => invoke('delete_limit', { id: String(id) }),
  getLimitConsumption: (id: Id) => invoke('get_limit_consumption', { id: String(id) }),
};
