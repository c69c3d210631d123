// The lines of an order: each with its amounts, discounts and quick tools, and the dialog that
// changes a line's quantity (or a goods receipt's price). A line whose EV charge is held shows
// the hold and its own tools instead.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { EvHeldCharge, OrderEntity, OrderItemEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { useProductStore } from '@/features/catalogue/productStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { discountLabel, money2 } from '@/features/orders/orderTexts';
import { formatQuantity } from '@/lib/format';
import { incomeRights, isEditableLine, quantityEdit } from '@/features/orders/orderModel';
import { failureOf, useRoles } from '@/features/orders/panelHelpers';
import { EvHeldLine } from '@/features/orders/EvHeldLine';
import { heldChargeOf, useEvHeldStore } from '@/features/sales/evHeld';

function QuantityDialog({ order, line, onClose }: { order: OrderEntity; line: OrderItemEntity; onClose: () => void }) {
  const { t } = useTranslation();
  const rights = incomeRights(useRoles(), useDeviceConfigStore((s) => s.deviceConfig));
  const income = order.order_type === 'Income';
  const [count, setCount] = useState(Number(line.count));
  const [price, setPrice] = useState(Number(line.price));
  const [busy, setBusy] = useState(false);
  const save = async () => {
    const plan = quantityEdit(Number(line.count), Number(line.price), count, price, { income, editPrice: rights.editPrice });
    const store = useOrderStore.getState();
    setBusy(true);
    try {
      if (plan.kind === 'remove' && line.id) await store.removeItem(line.id);
      else if (plan.kind === 'add' && line.product?.id && order.id)
        await store.addItem({ order_id: order.id, product_id: line.product.id, count: plan.count, price: plan.price });
      else if (plan.kind === 'price' && line.id && order.id)
        await store.setItemPrice({ order_id: order.id, order_item_id: line.id, price: plan.price });
      onClose();
    } catch (e) {
      showErrorToast(failureOf(e, 'error.unknown_error'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog visible onHide={onClose} header={t('order_item.edit_quantity')} modal>
      <p>{line.product?.name ?? t('product.unknown')}</p>
      <label className="kv-field">
        <span>{t('order_item.quantity')}</span>
        <input
          type="number"
          step="any"
          autoFocus
          aria-label={t('order_item.quantity')}
          placeholder={t('order_item.enter_quantity')}
          value={Number.isFinite(count) ? count : ''}
          onChange={(e) => setCount(e.target.value === '' ? 0 : Number(e.target.value))}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void save();
          }}
        />
      </label>
      {count <= 0 && <p className="kv-warning">{t('order_item.zero_will_remove')}</p>}
      {income && (
        <label className="kv-field">
          <span>{t('income.price')}</span>
          <input type="number" step="any" readOnly={!rights.editPrice} value={price} onChange={(e) => setPrice(Number(e.target.value))} />
        </label>
      )}
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('buttons.cancel')} onClick={onClose} />
        <Button type="button" label={t('buttons.save')} disabled={busy} onClick={() => void save()} />
      </div>
    </Dialog>
  );
}

function LineRow({
  order, line, index, editable, held, onEdit,
}: { order: OrderEntity; line: OrderItemEntity; index: number; editable: boolean; held: EvHeldCharge | null; onEdit: () => void }) {
  const { t } = useTranslation();
  const products = useProductStore((s) => s.products);
  const unit = line.product?.unit?.short_name ?? '';
  const income = order.order_type === 'Income';
  const balanceFrom = Number(products.find((p) => p.id === line.product?.id)?.balance ?? line.product?.balance ?? 0);
  const quietly = (work: () => Promise<unknown>) => void work().catch((e: unknown) => console.error('[Orders] line action failed', e));
  const minus = () => {
    if (!line.id || !order.id || !line.product?.id) return;
    const store = useOrderStore.getState();
    if (Number(line.count) <= 1) quietly(() => store.removeItem(line.id as string));
    else quietly(() => store.addItem({ order_id: order.id as string, product_id: line.product?.id as string, count: -1, price: null }));
  };
  return (
    <li
      className={`kv-order-line${editable ? ' kv-clickable' : ''}`}
      data-testid="order-line"
      tabIndex={editable ? 0 : -1}
      onClick={editable ? onEdit : undefined}
      onKeyDown={(e) => {
        if (editable && (e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
          e.preventDefault();
          onEdit();
        }
      }}
    >
      <span className="kv-line-no">{index + 1}</span>
      <span className="kv-line-main">
        <strong>{line.product?.name ?? t('product.unknown')}</strong> <small className="kv-muted">{line.product?.bar_code}</small>
        <span>
          {formatQuantity(line.count)} {unit} × {money2(line.price)} = {money2(Number(line.count) * Number(line.price))} {t('currency.sum')}
        </span>
        {income && line.base_price !== null && line.base_price !== undefined && Number(line.base_price) !== Number(line.price) && (
          <small className="kv-muted">{t('income.price_from_card', { price: money2(line.base_price) })}</small>
        )}
        {income && (
          <small className="kv-muted">
            {t('income.balance_after', { from: formatQuantity(balanceFrom), to: formatQuantity(balanceFrom + Number(line.count)) })}
          </small>
        )}
        {Number(line.tax) > 0 && (
          <small>
            {t('product.tax')}: {money2(line.tax)} {t('currency.sum')}
          </small>
        )}
        {Number(line.discount) > 0 && (
          <small>
            {t('product.discount')}: {money2(line.discount)} {t('currency.sum')}
          </small>
        )}
        {line.discounts.length > 0 && (
          <small>
            {t('product.discounts')}: {line.discounts.map((d) => discountLabel(d, unit)).join('; ')}
          </small>
        )}
        {line.taxes.map((tax) => (
          <small key={tax.id ?? tax.name}>
            {tax.name}: {money2(tax.value)} {t('currency.sum')}
          </small>
        ))}
        <small>
          {t('order.base_amount')}: {money2(line.cost)} {t('currency.sum')}
        </small>
        {editable && <small className="kv-muted">{t('order_item.tap_to_edit')}</small>}
        {held && <EvHeldLine order={order} line={line} held={held} />}
      </span>
      {editable && (
        <span className="kv-line-tools" onClick={(e) => e.stopPropagation()}>
          <Button type="button" text icon="pi pi-minus" aria-label={t('order_item.decrease')} onClick={minus} />
          <Button type="button" text severity="danger" icon="pi pi-trash" aria-label={t('control.delete')} onClick={() => line.id && quietly(() => useOrderStore.getState().removeItem(line.id as string))} />
        </span>
      )}
    </li>
  );
}

export function OrderLines({ order, readOnly = false }: { order: OrderEntity; readOnly?: boolean }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<OrderItemEntity | null>(null);
  const heldCharges = useEvHeldStore((s) => s.held);
  return (
    <section className="kv-order-lines">
      <h3>
        {t('order.items')} <span className="kv-badge">{t('order.items_count', { count: order.items.length })}</span>
      </h3>
      {order.items.length === 0 ? (
        <p className="kv-muted">{t('order.no_items')}</p>
      ) : (
        <ol>
          {order.items.map((line, i) => {
            const held = readOnly ? null : heldChargeOf(heldCharges, line.fueling_order);
            return (
              <LineRow
                key={line.id ?? i}
                order={order}
                line={line}
                index={i}
                editable={!readOnly && !held && isEditableLine(order, line)}
                held={held}
                onEdit={() => setEditing(line)}
              />
            );
          })}
        </ol>
      )}
      {editing && <QuantityDialog order={order} line={editing} onClose={() => setEditing(null)} />}
    </section>
  );
}
