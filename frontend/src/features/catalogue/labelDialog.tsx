// The label dialog: how many copies of a product's bar-code label to print.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import type { ProductEntity } from '@/api/records';
import { useLabelPrintStore } from '@/features/catalogue/labelPrint';
import { MAX_LABEL_COPIES, labelCopies } from '@/features/catalogue/productModel';
import '@/kit-theme/kit-overlay.css';

export function LabelDialog({ product, onHide }: { product: ProductEntity | null; onHide: () => void }) {
  const { t } = useTranslation();
  const [copies, setCopies] = useState('1');
  const printing = useLabelPrintStore((st) => st.printing);
  useEffect(() => {
    if (product) setCopies('1');
  }, [product]);

  const print = async () => {
    if (!product || printing) return;
    await useLabelPrintStore.getState().print(product, labelCopies(copies));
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
