// The order panel: the selected open order with its product picker, keyboard-wedge scanning,
// lines and quantity dialog, received date (goods receipts), comment, payments and the close.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';
import type { PaymentDTO, PaymentType } from '@/api/records';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { useProductStore } from '@/features/catalogue/productStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { ReceiptDialog } from '@/features/orders/ReceiptDialog';
import { defaultPaymentType, paymentsComplete } from '@/features/orders/orderModel';
import { ProductPicker } from '@/features/orders/ProductPicker';
import { useBarcodeScanner } from '@/features/orders/useBarcodeScanner';
import { OrderLines } from '@/features/orders/OrderLines';
import { ReceivedDate } from '@/features/orders/ReceivedDate';
import { OrderComment } from '@/features/orders/OrderComment';
import { Payments } from '@/features/orders/Payments';
import { QuickView } from '@/features/orders/QuickView';
import { useOrderClose } from '@/features/orders/useOrderClose';

export function OrderPanel() {
  const { t } = useTranslation();
  const order = useOrderStore((s) => s.selectedOrder);
  const productsLoaded = useProductStore((s) => s.products.length > 0);
  const scanning = useBarcodeScanner(order && !order.d_move ? order : null);
  const [list, setList] = useState<PaymentDTO[]>([]);
  const [type, setType] = useState<PaymentType>('Cash');
  const [amount, setAmount] = useState(0);
  const [receiptOpen, setReceiptOpen] = useState(false);
  const [quickOpen, setQuickOpen] = useState(false);
  const orderId = order?.id ?? null;
  const orderType = order?.order_type ?? 'Sale';
  const summ = Number(order?.summ ?? 0);

  useEffect(() => {
    if (!productsLoaded) useProductStore.getState().loadProducts().catch((e: unknown) => console.error('[Orders] products', e));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    setList([]);
    setType(defaultPaymentType(orderType));
    setAmount(summ);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [orderId]);
  useEffect(() => {
    if (list.length === 0) setAmount(summ);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [summ]);

  const closer = useOrderClose({ order, list, type, amount });

  if (!order) {
    return (
      <div className="kv-order-panel kv-order-empty">
        <h3>{t('order.no_order_selected')}</h3>
        <p className="kv-muted">{t('order.select_order_to_edit')}</p>
      </div>
    );
  }
  const writeOff = order.order_type === 'WriteOff';
  const plainClose = summ === 0 || writeOff;
  const complete = paymentsComplete(summ, list);
  return (
    <div className="kv-order-panel" data-testid="order-panel">
      <ProductPicker order={order} />
      {scanning && <div className="kv-scanning">📦 Scanning: {scanning}</div>}
      <OrderLines order={order} />
      {order.order_type === 'Income' && <ReceivedDate order={order} />}
      <OrderComment order={order} />
      {!writeOff && <Payments order={order} list={list} setList={setList} type={type} setType={setType} amount={amount} setAmount={setAmount} />}
      <div className="kv-order-footer">
        <Button type="button" outlined icon="pi pi-print" aria-label={t('title.order_cheque')} onClick={() => setReceiptOpen(true)} />
        <Button type="button" outlined icon="pi pi-eye" aria-label={t('order.view_cheque')} onClick={() => setQuickOpen(true)} />
        <Button
          type="button"
          severity={writeOff ? 'danger' : 'success'}
          label={t(plainClose ? (writeOff ? 'order.writeoff_and_close' : 'order.close_order') : 'control.add_payment_and_close')}
          disabled={closer.closing || (!plainClose && !complete && !(amount > 0))}
          onClick={closer.ask}
        />
      </div>
      <ConfirmDialog
        open={closer.confirming}
        title={t('order.confirm_close')}
        description={t('order.close_warning')}
        cancelLabel={t('control.cancel')}
        confirmLabel={t('control.finalize_order')}
        onCancel={closer.cancel}
        onConfirm={closer.confirmed}
      />
      <ConfirmDialog
        open={closer.closedShift !== null}
        title={t('income.closed_shift_title')}
        description={closer.closedShift?.text ?? ''}
        cancelLabel={t('control.cancel')}
        confirmLabel={t('income.post_anyway')}
        onCancel={closer.dropClosedShift}
        onConfirm={closer.postAnyway}
      />
      {receiptOpen && <ReceiptDialog order={order} onClose={() => setReceiptOpen(false)} />}
      {quickOpen && <QuickView order={order} onClose={() => setQuickOpen(false)} />}
    </div>
  );
}
