// labelApi: the label print command; the printer names come from printApi.
import { invoke } from '@/api/request';
import type { PrintProductLabelDTO } from '@/api/records';

export const labelApi = {
  /** One label; fails with the envelope's `error.message`, or the reason a printer that refused gives. */
  printProductLabel: async (params: PrintProductLabelDTO): Promise<void> => {
    const reply = await invoke('print_product_label', params);
    if (reply && reply.success === false) throw new Error(reply.message || 'Unknown error');
  },
};
