// The receipt preview of an order: the paper as printed, with a print button. The order page and
// the reports may name one line to highlight.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import type { OrderEntity } from '@/api/records';
import { formatListDate, formatQuantity } from '@/lib/format';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { chequeNumber, subtotal } from '@/features/orders/orderModel';
import { discountLabel, money2, orderTypeLabel } from '@/features/orders/orderTexts';
import { printReceipt, STOPPED_PRINTER_NOTICE_MS, stoppedPrinterNotice } from '@/features/orders/receiptPrinting';
import { EvReceiptBlock } from '@/features/orders/EvReceiptBlock';
import { showErrorToast, showWarnToast } from '@/app/toast';
import { translate } from '@/i18n';
import { errorSentence, failureSentence } from '@/lib/errorText';

export function ReceiptDialog({ order, highlightItemId = null, onClose }: { order: OrderEntity; highlightItemId?: string | null; onClose: () => void }) {
  const { t } = useTranslation();
  const config = useDeviceConfigStore((s) => s.deviceConfig);
  const [printing, setPrinting] = useState(false);
  useEffect(() => {
    void useDeviceConfigStore.getState().fetchDeviceConfig();
  }, []);
  const company = (config ?? {}) as { company_name?: string | null; company_address?: string | null; company_phone?: string | null };
  const discount = order.items.reduce((s, i) => s + Number(i.discount), 0);
  const tax = order.items.reduce((s, i) => s + Number(i.tax), 0);
  const sum = t('currency.sum');
  const print = async () => {
    if (!order.id) return;
    setPrinting(true);
    try {
      const result = await printReceipt(order.id);
      const waiting = stoppedPrinterNotice(result);
      if (waiting) showWarnToast(waiting, STOPPED_PRINTER_NOTICE_MS);
      else if (result && !result.success) showErrorToast(translate('error.print_failed', { reason: errorSentence(result.message) }));
    } catch (e) {
      showErrorToast(translate('error.print_failed', { reason: failureSentence(e) }));
    } finally {
      setPrinting(false);
    }
  };
  return (
    <Dialog visible onHide={onClose} modal header={`${t('title.order_cheque')}: ${chequeNumber(order.id)} ${orderTypeLabel(order.order_type)}`} className="kv-receipt-dialog">
      <div className="kv-receipt" data-testid="receipt">
        <h3>{company.company_name || t('company.name')}</h3>
        <p>{company.company_address || t('company.address')}</p>
        <p>{company.company_phone ? `${t('company.phone')}: ${company.company_phone}` : t('company.phone')}</p>
        <p>
          Чек № {chequeNumber(order.id)} {formatListDate(order.d_created)}
        </p>
        <ul className="kv-receipt-lines">
          {order.items.map((line, i) => (
            <li key={line.id ?? i} className={line.id && line.id === highlightItemId ? 'kv-highlight' : undefined}>
              <span>{line.product?.name ?? t('product.unknown')}</span>
              <span>
                {formatQuantity(line.count)} × {money2(line.price)} = {money2(Number(line.count) * Number(line.price))} {sum}
              </span>
              {line.discounts.map((d, j) => (
                <small key={j}>{discountLabel(d, line.product?.unit?.short_name ?? '')}</small>
              ))}
            </li>
          ))}
        </ul>
        <EvReceiptBlock order={order} />
        <p>
          {t('order.subtotal')}: {money2(subtotal(order.items))} {sum}
        </p>
        <p>
          {t('order.total_discount')}: {money2(discount)} {sum}
        </p>
        <p>
          {t('order.total_tax')}: {money2(tax)} {sum}
        </p>
        <p>
          <strong>
            {t('order.total')}: {money2(order.summ)} {sum}
          </strong>
        </p>
        {order.d_move && (
          <p>
            {t('order.d_move')}: {formatListDate(order.d_move)}
          </p>
        )}
        {order.discard && (
          <p className="kv-negative">
            {t('order.discard')}: {order.discard}
          </p>
        )}
        <p>{t('order.thank_you')}</p>
        <p>{t('order.cashier')}: ___________</p>
        <p>
          {t('order.date')}: {formatListDate(order.d_created)}
        </p>
      </div>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.close')} disabled={printing} onClick={onClose} />
        <Button type="button" icon={printing ? 'pi pi-spin pi-spinner' : 'pi pi-print'} label={t(printing ? 'control.printing' : 'control.print')} disabled={printing} onClick={() => void print()} />
      </div>
    </Dialog>
  );
}
