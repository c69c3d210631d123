// taxApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { TaxDTO } from '@/api/records';

export const taxApi = {
  getTaxes: () => invoke('get_taxes'),
  saveTax: (params: TaxDTO) => invoke('save_tax', params),
  deleteTax: (id: Id) => invoke('delete_tax', { id: String(id) }),
};
