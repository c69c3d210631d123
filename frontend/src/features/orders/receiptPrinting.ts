// The receipt printer choice of the settings: the order printer's name, else the general
// printer's; without a name the core's default receipt command prints.
import type { PrintResult } from '@/api/records';
import { useSettingsStore } from '@/stores/settingsStore';
import { orderApi } from '@/features/orders/orderApi';

/** How long the notice of a stopped printer stays: the customer waits for the receipt. */
export const STOPPED_PRINTER_NOTICE_MS = 10000;

/**
 * The core's words when the printing system took the receipt but the printer is stopped, else
 * null. The receipt then waits in the printer's queue and prints once the printer is started
 * again: the answer is a success whose message says so ("Принтер «…» остановлен…").
 */
export function stoppedPrinterNotice(result: PrintResult | null | undefined): string | null {
  return result?.success && /^Принтер «[^»]*» остановлен/.test(result.message) ? result.message : null;
}

export function printReceipt(orderId: string) {
  const s = useSettingsStore.getState().data;
  const name = s.orderPrinterName || s.printerName || '';
  return name ? orderApi.printToNamedPrinter(name, orderId, s.orderPrinterWidth) : orderApi.printReceiptByOrder(orderId, s.orderPrinterWidth);
}
