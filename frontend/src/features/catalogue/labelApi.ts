// labelApi: the label printer commands, both read as reply envelopes.
import { request } from '@/api/request';
import type { PrintProductLabelDTO } from '@/api/records';

/** The print commands' reply: a printer that refused answers `success` false with its reason. */
interface PrintReply {
  success?: boolean;
  message?: string;
}

export const labelApi = {
  /** The machine's printer names. */
  getPrinters: () => request<string[] | null>('get_printers'),
  /** One label; fails with the envelope's `error.message`, or the reason of a refused print. */
  printProductLabel: async (params: PrintProductLabelDTO): Promise<void> => {
    const reply = await request<PrintReply | null>('print_product_label', params);
    if (reply && reply.success === false) throw new Error(reply.message || 'Unknown error');
  },
};
