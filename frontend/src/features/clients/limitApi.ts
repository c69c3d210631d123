// limitApi: the limits of a contract car, one method per command.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { LimitConsumption, LimitDTO, LimitEntity } from '@/api/records';

export const limitApi = {
  getLimitsByContractCarId: (id: Id) => request<LimitEntity[]>('get_limits_by_contract_car_id', { id }),
  getLimitById: (id: Id) => request<LimitEntity>('get_limit_by_id', { id }),
  saveLimit: (params: LimitDTO) => request<LimitEntity>('save_limit', params),
  deleteLimit: (id: Id) => request<Ignored>('delete_limit', { id }),
  getLimitConsumption: (id: Id) => request<LimitConsumption>('get_limit_consumption', { id }),
};
