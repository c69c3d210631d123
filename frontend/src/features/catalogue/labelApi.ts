// labelApi: the label printer commands, both read as reply envelopes.
import { invoke } from '@/api/request';
import type { PrintProductLabelDTO } from '@/api/records';

export const labelApi = {
  /** The machine's printer names. */
  getPrinters: () => invoke('get_printers'),
  /** One label; fails with the envelope's `error.message`, or the reason a printer that refused gives. */
  printProductLabel: async (params: PrintProductLabelDTO): Promise<void> => {
    const reply = await invoke('print_product_label', params);
    if (reply && reply.success === false) throw new Error(reply.message || 'Unknown error');
  },
};
