// labelApi: the label printer commands, both read as reply envelopes.
import { request } from '@/api/request';
import type { Ignored } from '@/api/types';
import type { PrintProductLabelDTO } from '@/api/records';

export const labelApi = {
  /** The machine's printer names. */
  getPrinters: () => request<string[] | null>('get_printers'),
  /** One label; fails with the envelope's `error.message`. */
  printProductLabel: (params: PrintProductLabelDTO) => request<Ignored>('print_product_label', params),
};
