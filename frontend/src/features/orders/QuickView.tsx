// A quick look at an order's receipt.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { OrderEntity } from '@/api/records';
import { EvReceiptBlock } from '@/features/orders/EvReceiptBlock';
import { money2, paymentTypeLabel } from '@/features/orders/orderTexts';
import { OrderLines } from '@/features/orders/OrderLines';

/** The lines (not editable), the stored payments and the total. */
export function QuickView({ order, onClose }: { order: OrderEntity; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog visible onHide={onClose} header={`${t('order.view_cheque')} / ${t('order.cheque_details')}`} modal className="kv-quick-view">
      <OrderLines order={order} readOnly />
      <EvReceiptBlock order={order} />
      <h3>{t('payment.payments')}</h3>
      {order.payments.length === 0 ? (
        <p className="kv-muted">{t('payment.no_payments')}</p>
      ) : (
        <ul>
          {order.payments.map((p, i) => (
            <li key={p.id ?? i}>
              {paymentTypeLabel(p.payment_type)}: {money2(p.summ)} {t('currency.sum')}
            </li>
          ))}
        </ul>
      )}
      <p>
        {t('order.total')}: {money2(order.summ)} {t('currency.sum')}
      </p>
      <div className="kv-form-buttons">
        <Button type="button" label={t('control.close')} onClick={onClose} />
      </div>
    </Dialog>
  );
}

