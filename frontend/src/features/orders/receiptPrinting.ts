// The receipt printer choice of the settings: the order printer's name, else the general
// printer's; without a name the core's default receipt command prints.
import { useSettingsStore } from '@/stores/settingsStore';
import { orderApi } from '@/features/orders/orderApi';

export function printReceipt(orderId: string) {
  const s = useSettingsStore.getState().data;
  const name = s.orderPrinterName || s.printerName || '';
  return name ? orderApi.printToNamedPrinter(name, orderId, s.orderPrinterWidth) : orderApi.printReceiptByOrder(orderId, s.orderPrinterWidth);
}
