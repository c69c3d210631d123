// Printing a product's bar-code label: one print call per copy on the label printer (the chosen
// one, else the machine's first), with `printing` set while a run lasts.
import { create } from 'zustand';
import type { PrintProductLabelDTO, ProductEntity } from '@/api/records';
import { translate } from '@/i18n';
import { errorSentence } from '@/lib/errorText';
import { showErrorToast, showSuccessToast, showWarnToast } from '@/app/toast';
import { useSettingsStore } from '@/stores/settingsStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { labelApi } from '@/features/catalogue/labelApi';
import { printApi } from '@/features/printing/printApi';
import { labelText } from '@/features/catalogue/productModel';
import { STOPPED_PRINTER_NOTICE_MS, stoppedPrinterNotice } from '@/features/orders/receiptPrinting';

/** The core's barcode failures in the label's own words; `null` for any other failure. */
const BARCODE_FAILURES: { test: RegExp; key: string }[] = [
  { test: /Invalid checksum/, key: 'product.label.bad_check_digit' },
  { test: /Barcode data length is invalid/, key: 'product.label.bad_length' },
  { test: /Barcode data is invalid/, key: 'product.label.bad_characters' },
];

/** Why a label did not print, as the person at the till reads it: its bar code's fault, the print
 *  service's refusal with the service's own words, or the failure's sentence. */
export function labelFailure(message: string): string {
  const reason = BARCODE_FAILURES.find((f) => f.test.test(message));
  const refused = /Failed to send Label_\S*: (.+)$/.exec(message);
  const why = reason
    ? translate(reason.key)
    : refused && !/no (default )?printer/i.test(refused[1])
      ? translate('product.label.refused', { why: refused[1].trim() })
      : errorSentence(message || 'error.unknown_error');
  return `${translate('product.label.failed')}: ${why}`;
}

/** The label printer: the chosen one, else the machine's first; null when there is none. */
export async function labelPrinter(chosen: string): Promise<string | null> {
  if (chosen.trim() !== '') return chosen;
  try {
    const printers = await printApi.getPrinters();
    return printers.find((p) => typeof p === 'string' && p !== '') ?? null;
  } catch (e) {
    console.error('[Label] Failed to list printers:', e);
    return null;
  }
}

/** One copy's print job. */
export function labelJob(product: ProductEntity, printer: string, template: string | null | undefined, width: string): PrintProductLabelDTO {
  const article = product.article ?? '';
  return {
    printer_name: printer,
    product_name: labelText(template, article, product.name),
    barcode: product.bar_code ?? '',
    price: Number(product.sale_price) || 0,
    quantity: null,
    sku: article === '' ? null : article,
    unit: product.unit?.name || 'pcs',
    label_width: width,
    label_height: '30mm',
  };
}

/**
 * Prints `copies` labels in sequence; the first failure stops the run. Labels a stopped printer's
 * queue took wait there: the operator is told so in the core's words instead of "printed".
 */
export async function printLabels(product: ProductEntity, copies: number): Promise<void> {
  const settings = useSettingsStore.getState().data;
  const printer = await labelPrinter(settings.labelPrinterName ?? '');
  if (!printer) {
    showErrorToast('error.no_printer');
    return;
  }
  let config = useDeviceConfigStore.getState().deviceConfig;
  if (!config) config = await useDeviceConfigStore.getState().fetchDeviceConfig();
  const template = typeof config?.label_template === 'string' ? config.label_template : null;
  const job = labelJob(product, printer, template, settings.labelPrinterWidth);
  let waiting: string | null = null;
  try {
    for (let i = 0; i < copies; i += 1) waiting = stoppedPrinterNotice(await labelApi.printProductLabel(job)) ?? waiting;
  } catch (e) {
    showErrorToast(labelFailure(e instanceof Error ? e.message : ''));
    return;
  }
  if (waiting) showWarnToast(waiting, STOPPED_PRINTER_NOTICE_MS);
  else showSuccessToast(`${translate('product.label.printed')} (${copies})`);
}

export const useLabelPrintStore = create<{ printing: boolean; print: (product: ProductEntity, copies: number) => Promise<void> }>()(
  (set, get) => ({
    printing: false,
    /** One run at a time: a second ask while one prints does nothing. */
    print: async (product, copies) => {
      if (get().printing) return;
      set({ printing: true });
      try {
        await printLabels(product, copies);
      } finally {
        set({ printing: false });
      }
    },
  }),
);
