// printApi: the printers of this computer. The receipts print through the order area's commands
// (orderApi) and the printer test page through its own (testPrintApi).
import { invoke } from '@/api/request';

/** Paper widths the receipt commands know; anything but "58mm" prints on 80 mm paper. */
export type PaperWidth = '58mm' | '80mm';

export const printApi = {
  /** The printer names of this computer; none when the core lists none. */
  getPrinters: async (): Promise<string[]> => (await invoke('get_printers')) ?? [],
};
