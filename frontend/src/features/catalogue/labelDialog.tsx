// The label dialog: how many copies of a product's bar-code label to print, then one print
// call per copy on the label printer.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import type { PrintProductLabelDTO, ProductEntity } from '@/api/records';
import { translate } from '@/i18n';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { useSettingsStore } from '@/stores/settingsStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { labelApi } from '@/features/catalogue/labelApi';
import { printApi } from '@/features/printing/printApi';
import { MAX_LABEL_COPIES, labelCopies, labelText } from '@/features/catalogue/productModel';
import '@/kit-theme/kit-overlay.css';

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

/** Prints `copies` labels in sequence; the first failure stops the run. */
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
  try {
    for (let i = 0; i < copies; i += 1) await labelApi.printProductLabel(job);
  } catch (e) {
    showErrorToast(`${translate('product.label.failed')}: ${e instanceof Error && e.message ? e.message : 'Unknown error'}`);
    return;
  }
  showSuccessToast(`${translate('product.label.printed')} (${copies})`);
}

export function LabelDialog({ product, onHide }: { product: ProductEntity | null; onHide: () => void }) {
  const { t } = useTranslation();
  const [copies, setCopies] = useState('1');
  const [printing, setPrinting] = useState(false);
  useEffect(() => {
    if (product) setCopies('1');
  }, [product]);

  const print = async () => {
    if (!product || printing) return;
    setPrinting(true);
    try {
      await printLabels(product, labelCopies(copies));
    } finally {
      setPrinting(false);
    }
  };

  return (
    <Dialog
      visible={product !== null}
      onHide={() => !printing && onHide()}
      closable={!printing}
      header={t('product.print_label')}
      modal
      className="kv-label-dialog"
    >
      <p>
        {t('product.label.question')} ({product?.name})
      </p>
      <input
        className="p-inputtext p-component"
        type="number"
        min={1}
        max={MAX_LABEL_COPIES}
        aria-label={t('product.label.question')}
        value={copies}
        onChange={(e) => setCopies(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void print();
        }}
      />
      <p className="kv-muted">
        {t('product.label.range')}: 1–{MAX_LABEL_COPIES}
      </p>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} disabled={printing} onClick={onHide} />
        <Button type="button" icon="pi pi-print" label={t('product.label.print')} loading={printing} onClick={() => void print()} />
      </div>
    </Dialog>
  );
}
