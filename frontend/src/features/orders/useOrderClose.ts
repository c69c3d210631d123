// The close of the order shown in the panel: the question before it, the warning for a goods
// receipt dated into a closed shift, the close itself (sent once however often it is asked for),
// and the receipt printed after it when the settings ask for one.
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OrderEntity, PaymentDTO, PaymentType } from '@/api/records';
import { showErrorToast, showSuccessToast, showWarnToast } from '@/app/toast';
import { formatListDate } from '@/lib/format';
import { useSettingsStore } from '@/stores/settingsStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { printReceipt, STOPPED_PRINTER_NOTICE_MS, stoppedPrinterNotice } from '@/features/orders/receiptPrinting';
import { closingPayments } from '@/features/orders/orderModel';
import { failureOf } from '@/features/orders/panelHelpers';

async function printAfterClose(orderId: string): Promise<void> {
  try {
    const result = await printReceipt(orderId);
    const waiting = stoppedPrinterNotice(result);
    if (waiting) showWarnToast(waiting, STOPPED_PRINTER_NOTICE_MS);
    else if (result?.success) showSuccessToast('order.printed_successfully');
    else showErrorToast('error.print_failed');
  } catch {
    showErrorToast('error.print_failed');
  }
}

export interface OrderCloseInput {
  order: OrderEntity | null;
  list: PaymentDTO[];
  type: PaymentType;
  amount: number;
}

export function useOrderClose({ order, list, type, amount }: OrderCloseInput) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState(false);
  const [closedShift, setClosedShift] = useState<{ text: string } | null>(null);
  const [closing, setClosing] = useState(false);
  // A second click lands before the button is drawn disabled: the ref turns it away at once.
  const busy = useRef(false);

  const close = useCallback(async () => {
    if (!order?.id || busy.current) return;
    busy.current = true;
    setClosing(true);
    try {
      await useOrderStore.getState().closeActiveOrder({ order_id: order.id, payments: closingPayments(order, list, type, amount) });
    } catch (e) {
      showErrorToast(failureOf(e, 'error.failed_to_close_order'));
      return;
    } finally {
      busy.current = false;
      setClosing(false);
    }
    if (useSettingsStore.getState().data.printOnCloseOrder) await printAfterClose(order.id);
    showSuccessToast('order.closed_successfully');
  }, [order, list, type, amount]);

  const confirmed = async () => {
    setConfirming(false);
    if (!order) return;
    const shift = await useOrderStore.getState().closedShiftFor(order);
    if (shift) {
      const who = shift.user_open?.full_name || shift.user_open?.username || '—';
      setClosedShift({
        text: t('income.closed_shift_warning', {
          from: formatListDate(shift.d_open),
          to: shift.d_close ? formatListDate(shift.d_close) : '—',
          user: who,
        }),
      });
      return;
    }
    await close();
  };

  return {
    closing,
    confirming,
    closedShift,
    ask: () => setConfirming(true),
    cancel: () => setConfirming(false),
    confirmed: () => void confirmed(),
    dropClosedShift: () => setClosedShift(null),
    postAnyway: () => {
      setClosedShift(null);
      void close();
    },
  };
}
