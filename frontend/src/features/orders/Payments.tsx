// The payments entered for an order before it is closed.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { OrderEntity, PaymentDTO, PaymentType } from '@/api/records';
import { NumericInput } from '@/components/NumericInput';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { money2, paymentTypeLabel } from '@/features/orders/orderTexts';
import { defaultPaymentType, newPayment, offeredPaymentTypes, paidSum, paymentsComplete } from '@/features/orders/orderModel';

export function Payments({
  order, list, setList, type, setType, amount, setAmount,
}: {
  order: OrderEntity;
  list: PaymentDTO[];
  setList: (p: PaymentDTO[]) => void;
  type: PaymentType;
  setType: (p: PaymentType) => void;
  amount: number;
  setAmount: (n: number) => void;
}) {
  const { t } = useTranslation();
  const summ = Number(order.summ);
  const paid = paidSum(list);
  const complete = paymentsComplete(summ, list);
  const accept = () => {
    if (!(amount > 0) || !order.id) {
      showErrorToast('error.invalid_amount');
      return;
    }
    setList([...list, newPayment(type, amount)]);
    showSuccessToast('payment.payment_added');
    setAmount(0);
    setType(defaultPaymentType(order.order_type));
  };
  return (
    <section className="kv-payments" aria-label={t('payment.payments')}>
      <h3>{t('payment.payments')}</h3>
      <p className="kv-muted">{t('payment.add_payments_description')}</p>
      <div className="kv-pay-head">
        <span>
          {t('payment.total_paid')}: <strong data-testid="total-paid">{money2(paid)} {t('currency.sum')}</strong>
        </span>
        <span>
          {t('payment.order_total')}: <strong data-testid="order-total">{money2(summ)} {t('currency.sum')}</strong>
        </span>
        {complete ? (
          <span className="kv-badge kv-tone-success">{t('payment.payments_complete')}</span>
        ) : (
          <span className="kv-badge kv-tone-warning">
            {t('payment.remaining')}: {money2(Math.abs(summ - paid))} {t('currency.sum')}
          </span>
        )}
      </div>
      {order.order_type === 'ContractSaleDispenser' && (
        <p className="kv-note">
          {t('order.contract_sale')} — {t('payment.contract_payment_only')}
        </p>
      )}
      <ul className="kv-pay-list">
        {list.map((p, i) => (
          <li key={i}>
            {paymentTypeLabel(p.payment_type)} {money2(p.summ)} {t('currency.sum')}
            <Button
              type="button"
              text
              severity="danger"
              icon="pi pi-times"
              aria-label={t('control.delete')}
              onClick={() => {
                setList(list.filter((_, j) => j !== i));
                showSuccessToast('payment.payment_deleted');
              }}
            />
          </li>
        ))}
      </ul>
      <div className="kv-pay-entry">
        <label className="kv-field">
          <span>{t('payment.payment_type')}</span>
          <select aria-label={t('payment.payment_type')} value={type} onChange={(e) => setType(e.target.value as PaymentType)}>
            {offeredPaymentTypes(order.order_type).map((p) => (
              <option key={p} value={p}>
                {paymentTypeLabel(p)}
              </option>
            ))}
          </select>
        </label>
        <label className="kv-field">
          <span>{t('payment.amount')}</span>
          <NumericInput value={amount} onChange={setAmount} placeholder="0.00" onEnterPress={accept} />
        </label>
        <Button type="button" label={t('payment.accept_payment')} disabled={!(amount > 0)} onClick={accept} />
      </div>
    </section>
  );
}
