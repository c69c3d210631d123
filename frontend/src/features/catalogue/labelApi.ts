// labelApi: the label print command; the printer names come from printApi.
import { invoke } from '@/api/request';
import type { PrintProductLabelDTO, PrintResult } from '@/api/records';

export const labelApi = {
  /**
   * One label; fails with the envelope's `error.message`, or the reason a printer that refused gives.
   * The answer of a label the printing system took: its message says when the printer is stopped.
   */
  printProductLabel: async (params: PrintProductLabelDTO): Promise<PrintResult | null> => {
    const reply = await invoke('print_product_label', params);
    if (reply && reply.success === false) throw new Error(reply.message || 'Unknown error');
    return reply ?? null;
  },
};
