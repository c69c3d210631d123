// The summary of a closed order as the order list shows it.
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import type { OrderEntity } from '@/api/records';
import { formatListDate, formatQuantity } from '@/lib/format';
import { chequeNumber, paidSum, settlement, subtotal } from '@/features/orders/orderModel';
import { moneyUz, orderTypeLabel, paymentTypeLabel } from '@/features/orders/orderTexts';
import { EvReceiptBlock } from '@/features/orders/EvReceiptBlock';

/** The summary of one order: lines, payments, totals and what is left to pay or the change. */
export function OrderSummary({ order, onClose }: { order: OrderEntity; onClose: () => void }) {
  const { t } = useTranslation();
  const paid = paidSum(order.payments);
  const total = Number(order.summ);
  const rest = settlement(total, paid);
  const sum = t('currency.sum');
  return (
    <Dialog visible onHide={onClose} modal header={t('order.view_cheque')} className="kv-order-summary">
      <p>
        <span className="kv-badge">{orderTypeLabel(order.order_type)}</span> <span className="kv-badge">{t(statusKey(order))}</span>
      </p>
      <p>
        {chequeNumber(order.id)} {formatListDate(order.d_created)} {order.d_move ? `${t('order.moved_at')} ${formatListDate(order.d_move)}` : ''}
      </p>
      <p>
        {order.items.length} · {t('order.tax')}: {moneyUz(order.tax)} {sum} · {t('order.total')}: {moneyUz(order.summ)} {sum}
      </p>
      <p>
        {order.client?.name ?? t('order.no_client')} — {t(order.d_move ? 'order.receipt_final' : 'order.receipt_draft')}
      </p>
      <table className="kv-table">
        <thead>
          <tr>
            <th>{t('product.name')}</th>
            <th>{t('order.qty')}</th>
            <th>{t('order.price')}</th>
            <th>{t('order.sum')}</th>
          </tr>
        </thead>
        <tbody>
          {order.items.map((i, n) => (
            <tr key={i.id ?? n}>
              <td>
                {i.product?.name ?? t('product.unknown')} <small className="kv-muted">{i.product?.article} {i.product?.bar_code}</small>
              </td>
              <td>{formatQuantity(i.count)}</td>
              <td>{moneyUz(i.price)}</td>
              <td>{moneyUz(Number(i.count) * Number(i.price))}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <EvReceiptBlock order={order} />
      {order.comment && <p>{order.comment}</p>}
      <h3>
        {t('payment.payments')} ({moneyUz(paid)} {sum})
      </h3>
      {order.payments.length === 0 ? (
        <p className="kv-muted">{t('payment.no_payments')}</p>
      ) : (
        <ul>
          {order.payments.map((p, n) => (
            <li key={p.id ?? n}>
              {paymentTypeLabel(p.payment_type)} {formatListDate(p.created_at)} {moneyUz(p.summ)} {sum}
            </li>
          ))}
        </ul>
      )}
      <dl className="kv-summary-totals" data-testid="order-summary-totals">
        <dt>{t('order.subtotal')}</dt>
        <dd>{moneyUz(subtotal(order.items))} {sum}</dd>
        <dt>{t('order.tax')}</dt>
        <dd>{moneyUz(order.tax)} {sum}</dd>
        <dt>{t('order.total')}</dt>
        <dd>{moneyUz(total)} {sum}</dd>
        <dt>{t('payment.paid')}</dt>
        <dd>{moneyUz(paid)} {sum}</dd>
        <dt>{t(rest.kind === 'to_pay' ? 'payment.to_pay' : 'payment.change')}</dt>
        <dd>{moneyUz(rest.amount)} {sum}</dd>
      </dl>
      <p className="kv-muted">{t('order.receipt_footer')}</p>
    </Dialog>
  );
}

export function statusKey(o: OrderEntity): string {
  if (o.deleted_at) return 'order.status_deleted';
  return o.d_move ? 'order.status_moved' : 'order.status_pending';
}
