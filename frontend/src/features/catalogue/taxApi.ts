// taxApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { TaxDTO, TaxEntity } from '@/api/records';

export const taxApi = {
  getTaxes: () => request<TaxEntity[]>('get_taxes'),
  saveTax: (params: TaxDTO) => request<TaxEntity>('save_tax', params),
  deleteTax: (id: Id) => request<Ignored>('delete_tax', { id }),
};
