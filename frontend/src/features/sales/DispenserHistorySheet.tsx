// The dispenser history sheet: the last orders of one dispenser, each drawn as its paper receipt.
// One sheet serves the whole home screen; a card's actions menu opens it for its dispenser.
import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import type { OrderEntity } from '@/api/records';
import { formatListDate } from '@/lib/format';
import { discountLabel } from '@/features/orders/orderTexts';
import { EvReceiptBlock } from '@/features/orders/EvReceiptBlock';
import { errorSentence } from '@/lib/errorText';
import {
  HISTORY_LIMITS, receiptCount, receiptFigures, receiptMoney, useHistorySheetStore,
} from '@/features/sales/historyModel';

/** A receipt taller than this is cut until the operator unfolds it. */
const RECEIPT_FOLD_PX = 320;

/** Opens the history sheet of a dispenser. */
export function openDispenserHistory(dispenserId: string): void {
  useHistorySheetStore.getState().open(dispenserId);
}

function HistoryReceipt({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const paper = useRef<HTMLDivElement>(null);
  const [tall, setTall] = useState(false);
  const [unfolded, setUnfolded] = useState(false);
  const f = receiptFigures(order);
  const sum = t('currency.sum');
  useLayoutEffect(() => {
    if (paper.current) setTall(paper.current.scrollHeight > RECEIPT_FOLD_PX);
  }, [order]);
  return (
    <article className="kv-history-receipt" data-testid="history-receipt">
      <div ref={paper} className={tall && !unfolded ? 'kv-history-paper kv-history-cut' : 'kv-history-paper'}>
        <p className="kv-history-head">
          <strong>
            {t('order.cheque_number')} {f.cheque}
          </strong>
          <span>{formatListDate(order.d_created)}</span>
        </p>
        <ol className="kv-history-lines">
          {order.items.map((line, i) => {
            const figures = f.lines[i];
            const unit = line.product?.unit?.short_name ?? '';
            return (
              <li key={line.id ?? i} data-testid="history-line">
                <div>
                  {i + 1}. {line.product?.name ?? t('product.unknown')}
                </div>
                <div>
                  {unit ? `${receiptCount(line.count)} ${unit}` : receiptCount(line.count)} x {receiptMoney(line.price)} = {receiptMoney(figures?.sum)} {sum}
                </div>
                {(figures?.tax ?? 0) > 0 && (
                  <div>
                    {t('order.total_tax')}: {receiptMoney(figures?.tax)} {sum}
                  </div>
                )}
                {line.discounts.map((d, j) => (
                  <div key={d.id ?? j} className="kv-history-discount">
                    {discountLabel(d, unit)}
                  </div>
                ))}
                {line.taxes.map((tax, j) => (
                  <div key={tax.id ?? j}>
                    {tax.name}: {receiptMoney(tax.value)} {sum}
                  </div>
                ))}
                <div>
                  {t('order_item.cost')}: {receiptMoney(figures?.cost)} {sum}
                </div>
              </li>
            );
          })}
        </ol>
        <EvReceiptBlock order={order} />
        <div className="kv-history-sums">
          <p>
            {t('order.subtotal')}: {receiptMoney(f.subtotal)} {sum}
          </p>
          {f.discount > 0 && (
            <p>
              {t('order.total_discount')}: -{receiptMoney(f.discount)} {sum}
            </p>
          )}
          {f.tax > 0 && (
            <p>
              {t('order.total_tax')}: +{receiptMoney(f.tax)} {sum}
            </p>
          )}
          <p data-testid="history-total">
            <strong>
              {t('order.total')}: {receiptMoney(f.total)} {sum}
            </strong>
          </p>
          {order.d_move && (
            <p>
              {t('order.d_move')}: {formatListDate(order.d_move)}
            </p>
          )}
          {order.discard && (
            <p>
              {t('order.discard')}: {order.discard}
            </p>
          )}
        </div>
      </div>
      {tall && (
        <button type="button" className="kv-home-link" onClick={() => setUnfolded(!unfolded)}>
          {t(unfolded ? 'order.fold_cheque' : 'order.expand_cheque')}
        </button>
      )}
    </article>
  );
}

export function DispenserHistorySheet() {
  const { t } = useTranslation();
  const { dispenserId, limit, orders, loading, error, choose, close } = useHistorySheetStore();
  return (
    <Dialog
      visible={dispenserId !== null}
      onHide={close}
      position="right"
      modal
      header={`${t('order.dispenser_history')} #${dispenserId ?? ''}`}
      className="kv-history-sheet"
      data-testid="history-sheet"
    >
      <label className="kv-history-limit">
        <span>{t('order.history_limit')}</span>
        <select value={limit} onChange={(e) => choose(Number(e.target.value))}>
          {HISTORY_LIMITS.map((n) => (
            <option key={n} value={n}>
              {n} {t('order.orders')}
            </option>
          ))}
        </select>
      </label>
      {loading ? (
        <p className="kv-history-note">{t('order.loading_history')}</p>
      ) : error ? (
        <p className="kv-history-note kv-history-error" role="alert">
          {errorSentence(error)}
        </p>
      ) : orders.length === 0 ? (
        <p className="kv-history-note">{t('order.no_history')}</p>
      ) : (
        <div className="kv-history-list">
          {orders.map((o, i) => (
            <HistoryReceipt key={o.id ?? i} order={o} />
          ))}
        </div>
      )}
    </Dialog>
  );
}
