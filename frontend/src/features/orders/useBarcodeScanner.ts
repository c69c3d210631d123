// Keyboard-wedge scanning while an order is open in the panel.
import { useEffect, useState } from 'react';
import type { OrderEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { translate } from '@/i18n';
import { useProductStore } from '@/features/catalogue/productStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { BarcodeReader } from '@/features/orders/barcodeReader';
import { productByBarcode } from '@/features/orders/orderModel';
import { failureOf } from '@/features/orders/panelHelpers';

/** Codes typed by a scanner while an order is selected add one unit of that product. */
export function useBarcodeScanner(order: OrderEntity | null): string {
  const [progress, setProgress] = useState('');
  const orderId = order?.id ?? null;
  useEffect(() => {
    if (!orderId) return undefined;
    const reader = new BarcodeReader({
      onProgress: setProgress,
      onCode: (code) => {
        const product = productByBarcode(useProductStore.getState().products, code);
        if (!product?.id) {
          showErrorToast(translate('product.not_found_by_barcode', { barcode: code }));
          return;
        }
        useOrderStore
          .getState()
          .addItem({ order_id: orderId, product_id: product.id, count: 1, price: null })
          .catch((e: unknown) => showErrorToast(failureOf(e, 'error.failed_to_add_product')));
      },
    });
    const onKey = (e: KeyboardEvent) => void reader.key(e);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      reader.dispose();
    };
  }, [orderId]);
  return progress;
}
