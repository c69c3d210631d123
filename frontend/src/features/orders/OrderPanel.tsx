// The order panel: the selected open order with its product picker, keyboard-wedge scanning,
// lines and quantity dialog, received date (goods receipts), comment, payments and the close.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import type { OrderEntity, OrderItemEntity, PaymentDTO, PaymentType, ProductEntity } from '@/api/records';
import { NumericInput } from '@/components/NumericInput';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import { formatListDate } from '@/lib/format';
import { useProductStore } from '@/features/catalogue/productStore';
import { useUserStore } from '@/stores/userStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useSettingsStore } from '@/stores/settingsStore';
import { shiftApi } from '@/features/shifts/shiftApi';
import { useOrderStore } from '@/features/orders/orderStore';
import { BarcodeReader } from '@/features/orders/barcodeReader';
import { ReceiptDialog } from '@/features/orders/ReceiptDialog';
import { printReceipt } from '@/features/orders/receiptPrinting';
import { discountLabel, money2, paymentTypeLabel } from '@/features/orders/orderTexts';
import { EvReceiptBlock } from '@/features/orders/EvReceiptBlock';
import {
  closingPayments, defaultPaymentType, earliestReceived, incomeRights, isEditableLine, newPayment, offeredPaymentTypes,
  paidSum, paymentsComplete, productByBarcode, productsForOrder, quantityEdit, receivedDateRefusal, searchProducts,
} from '@/features/orders/orderModel';

function failureOf(e: unknown, fallback: string): string {
  if (e instanceof Error) return e.message || fallback;
  return typeof e === 'string' && e ? e : fallback;
}

function useRoles() {
  return useUserStore((s) => s.currentUser?.roles ?? []);
}

// ---- product picker ----

/** Rows of the picker are drawn only around the visible part of the list. */
export const PICKER_ROW_PX = 80;
const PICKER_VIEW_PX = 320;
const PICKER_OVERSCAN = 5;

/** The rows to draw for a scroll position: [first, end). */
export function visibleRows(count: number, scrollTop: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / PICKER_ROW_PX) - PICKER_OVERSCAN);
  const end = Math.min(count, Math.ceil((scrollTop + PICKER_VIEW_PX) / PICKER_ROW_PX) + PICKER_OVERSCAN);
  return [first, Math.max(first, end)];
}

function PickerList({
  products, income, chosenId, onChoose,
}: { products: ProductEntity[]; income: boolean; chosenId: string | null; onChoose: (p: ProductEntity) => void }) {
  const { t } = useTranslation();
  const [scrollTop, setScrollTop] = useState(0);
  const [first, end] = visibleRows(products.length, scrollTop);
  return (
    <div className="kv-picker-list" style={{ height: Math.min(PICKER_VIEW_PX, products.length * PICKER_ROW_PX) }} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
      <div style={{ height: products.length * PICKER_ROW_PX, position: 'relative' }}>
        {products.slice(first, end).map((p, i) => (
          <button
            type="button"
            role="option"
            aria-selected={chosenId === p.id}
            key={p.id ?? p.name}
            className="kv-picker-row"
            style={{ position: 'absolute', top: (first + i) * PICKER_ROW_PX, height: PICKER_ROW_PX, left: 0, right: 0 }}
            onClick={() => onChoose(p)}
          >
            <strong>{p.name}</strong> {p.short_name ? <span className="kv-muted">({p.short_name})</span> : null}
            <small className="kv-muted">
              {p.article} {p.bar_code}
            </small>
            <small>
              {t('product.price')}: {money2(income ? p.income_price : p.sale_price)} · {t('product.balance')}:{' '}
              <span className={Number(p.balance) > 0 ? 'kv-positive' : 'kv-negative'}>
                {Number(p.balance)} {p.unit?.short_name ?? ''}
              </span>
            </small>
          </button>
        ))}
      </div>
    </div>
  );
}

function ProductPicker({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const products = useProductStore((s) => s.products);
  const activeRole = useUserStore((s) => s.activeRole);
  const roles = useRoles();
  const config = useDeviceConfigStore((s) => s.deviceConfig);
  const rights = incomeRights(roles, config);
  const income = order.order_type === 'Income';
  const allowed = useMemo(() => productsForOrder(products, order.order_type, activeRole ? [activeRole] : []), [products, order.order_type, activeRole]);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [product, setProduct] = useState<ProductEntity | null>(null);
  const [quantity, setQuantity] = useState(1);
  const [price, setPrice] = useState(0);
  const shown = useMemo(() => searchProducts(allowed, search), [allowed, search]);
  const admin = activeRole === 'Administrator' || activeRole === 'Manager';

  const placeholder =
    order.order_type === 'Sale' || order.order_type === 'SaleDispenser'
      ? 'placeholder.select_product_or_service'
      : income || (order.order_type === 'Outcome' && admin)
        ? 'placeholder.select_product_including_fuel'
        : 'placeholder.select_product';

  const choose = (p: ProductEntity) => {
    setProduct(p);
    setOpen(false);
    setQuantity(1);
    const existing = order.items.find((i) => i.product?.id === p.id);
    setPrice(existing ? Number(existing.price) : Number(p.income_price ?? 0));
  };
  const canAdd = product !== null && quantity > 0 && (!income || price >= 0);
  const add = async () => {
    if (!canAdd || !product?.id || !order.id) return;
    try {
      await useOrderStore.getState().addItem({
        order_id: order.id,
        product_id: product.id,
        count: quantity,
        price: income && rights.editPrice ? price : null,
      });
      setProduct(null);
      setQuantity(1);
    } catch (e) {
      showErrorToast(failureOf(e, 'error.failed_to_add_product'));
    }
  };

  return (
    <div className="kv-order-picker">
      <Button type="button" outlined icon="pi pi-search" label={product ? product.name : t(placeholder)} onClick={() => setOpen((o) => !o)} aria-expanded={open} />
      {open && (
        <div className="kv-picker-pop" role="listbox" aria-label={t('placeholder.search_product')}>
          <input type="search" autoFocus value={search} placeholder={t('placeholder.search_product')} onChange={(e) => setSearch(e.target.value)} />
          <PickerList products={shown} income={income} chosenId={product?.id ?? null} onChoose={choose} />
          {shown.length === 0 && (
            <div className="kv-empty">
              {t(order.order_type === 'Sale' && allowed.length === 0 ? 'message.no_products_or_services_found' : 'message.no_products_found')}
            </div>
          )}
        </div>
      )}
      {product && (
        <div className="kv-picker-entry">
          <NumericInput value={quantity} onChange={(n) => setQuantity(Math.max(0, n))} placeholder={t('placeholder.quantity')} onEnterPress={() => void add()} />
          {income && (
            <label className="kv-field">
              <span>{t('income.price')}</span>
              <NumericInput value={price} readOnly={!rights.editPrice} onChange={setPrice} onEnterPress={() => void add()} />
            </label>
          )}
          <Button type="button" icon="pi pi-plus" label={t('control.add')} disabled={!canAdd} onClick={() => void add()} />
        </div>
      )}
    </div>
  );
}

// ---- keyboard-wedge scanning ----

/** Codes typed by a scanner while an order is selected add one unit of that product. */
function useBarcodeScanner(order: OrderEntity | null): string {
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

// ---- lines ----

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

function LineRow({ order, line, index, editable, onEdit }: { order: OrderEntity; line: OrderItemEntity; index: number; editable: boolean; onEdit: () => void }) {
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
          {Number(line.count)} {unit} × {money2(line.price)} = {money2(Number(line.count) * Number(line.price))} {t('currency.sum')}
        </span>
        {income && line.base_price !== null && line.base_price !== undefined && Number(line.base_price) !== Number(line.price) && (
          <small className="kv-muted">{t('income.price_from_card', { price: money2(line.base_price) })}</small>
        )}
        {income && (
          <small className="kv-muted">
            {t('income.balance_after', { from: balanceFrom, to: Math.round((balanceFrom + Number(line.count)) * 1000) / 1000 })}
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

function OrderLines({ order, readOnly = false }: { order: OrderEntity; readOnly?: boolean }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<OrderItemEntity | null>(null);
  return (
    <section className="kv-order-lines">
      <h3>
        {t('order.items')} <span className="kv-badge">{t('order.items_count', { count: order.items.length })}</span>
      </h3>
      {order.items.length === 0 ? (
        <p className="kv-muted">{t('order.no_items')}</p>
      ) : (
        <ol>
          {order.items.map((line, i) => (
            <LineRow key={line.id ?? i} order={order} line={line} index={i} editable={!readOnly && isEditableLine(order, line)} onEdit={() => setEditing(line)} />
          ))}
        </ol>
      )}
      {editing && <QuantityDialog order={order} line={editing} onClose={() => setEditing(null)} />}
    </section>
  );
}

// ---- received date of a goods receipt ----

/** Saves one after another; a newer value replaces a waiting one, and only the latest counts. */
export function latestWins<V>(send: (v: V) => Promise<unknown>, onFailure: (e: unknown) => void) {
  let running = false;
  let waiting: { value: V } | null = null;
  let generation = 0;
  const pump = async () => {
    running = true;
    while (waiting) {
      const { value } = waiting;
      waiting = null;
      const mine = ++generation;
      try {
        await send(value);
      } catch (e) {
        if (mine === generation && !waiting) onFailure(e);
      }
    }
    running = false;
  };
  return (value: V) => {
    waiting = { value };
    if (!running) void pump();
  };
}

function toLocalInput(d: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

function ReceivedDate({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const rights = incomeRights(useRoles(), useDeviceConfigStore((s) => s.deviceConfig));
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 30_000);
    return () => clearInterval(timer);
  }, []);
  const earliest = earliestReceived(order.d_created, rights.maxDays);
  const orderId = order.id ?? '';
  const save = useMemo(
    () =>
      latestWins<string | null>(
        (d_received) => useOrderStore.getState().setReceivedDate({ order_id: orderId, d_received }),
        (e) => showErrorToast(failureOf(e, 'error.unknown_error')),
      ),
    [orderId],
  );
  const shown = order.d_received ? new Date(order.d_received) : now;
  const choose = (text: string) => {
    if (!text) return;
    const value = new Date(text);
    if (Number.isNaN(value.getTime()) || toLocalInput(value) === toLocalInput(shown)) return;
    const refusal = receivedDateRefusal(value, new Date(), earliest);
    if (refusal) {
      showErrorToast(refusal);
      return;
    }
    save(value.toISOString());
  };
  return (
    <section className="kv-received">
      <h3>
        {t('income.received_date')} {!order.d_received && <small className="kv-muted">{t('income.on_posting')}</small>}
      </h3>
      {rights.backdate ? (
        <>
          <input
            type="datetime-local"
            aria-label={t('income.received_date')}
            key={order.d_received ?? 'now'}
            defaultValue={toLocalInput(shown)}
            min={earliest ? toLocalInput(new Date(new Date(earliest).setHours(0, 0, 0, 0))) : undefined}
            max={toLocalInput(now)}
            onBlur={(e) => choose(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') choose(e.currentTarget.value);
            }}
          />
          {order.d_received && <Button type="button" text label={t('income.reset_to_now')} onClick={() => save(null)} />}
          {earliest && <small className="kv-muted">{t('income.not_earlier_than', { date: formatListDate(earliest) })}</small>}
        </>
      ) : (
        <>
          <span>{order.d_received ? formatListDate(order.d_received) : t('income.on_posting')}</span>
          <small className="kv-muted">{t('income.backdate_not_allowed')}</small>
        </>
      )}
    </section>
  );
}

// ---- comment ----

function OrderComment({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const [text, setText] = useState(order.comment ?? '');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const orderId = order.id;
  const stored = useRef(order.comment ?? '');
  stored.current = order.comment ?? '';
  useEffect(() => {
    setText(useOrderStore.getState().selectedOrder?.comment ?? '');
  }, [orderId]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const change = (value: string) => {
    setText(value);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (!orderId || value === stored.current) return;
      useOrderStore
        .getState()
        .updateComment(orderId, value === '' ? null : value)
        .catch(() => undefined);
    }, 800);
  };
  return (
    <section className="kv-order-comment">
      <h3>{t('order.comment')}</h3>
      <textarea rows={2} aria-label={t('order.comment')} placeholder={t('order.comment_placeholder')} value={text} onChange={(e) => change(e.target.value)} />
    </section>
  );
}

// ---- payments and close ----

async function printAfterClose(orderId: string): Promise<void> {
  try {
    const result = await printReceipt(orderId);
    if (result?.success) showSuccessToast('order.printed_successfully');
    else showErrorToast('error.print_failed');
  } catch {
    showErrorToast('error.print_failed');
  }
}

/** Asks whether a goods receipt dated into a closed shift may be posted; a failed question lets
 *  the close go on. */
async function closedShiftOf(order: OrderEntity) {
  if (order.order_type !== 'Income' || !order.d_received) return null;
  try {
    return await shiftApi.getClosedShiftAt(order.d_received);
  } catch {
    return null;
  }
}

function Payments({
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

export function OrderPanel() {
  const { t } = useTranslation();
  const order = useOrderStore((s) => s.selectedOrder);
  const productsLoaded = useProductStore((s) => s.products.length > 0);
  const scanning = useBarcodeScanner(order && !order.d_move ? order : null);
  const [list, setList] = useState<PaymentDTO[]>([]);
  const [type, setType] = useState<PaymentType>('Cash');
  const [amount, setAmount] = useState(0);
  const [confirming, setConfirming] = useState(false);
  const [closedShift, setClosedShift] = useState<{ text: string } | null>(null);
  const [closing, setClosing] = useState(false);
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

  const close = useCallback(async () => {
    if (!order?.id) return;
    setClosing(true);
    try {
      await useOrderStore.getState().closeActiveOrder({ order_id: order.id, payments: closingPayments(order, list, type, amount) });
    } catch (e) {
      showErrorToast(failureOf(e, 'error.failed_to_close_order'));
      setClosing(false);
      return;
    }
    setClosing(false);
    if (useSettingsStore.getState().data.printOnCloseOrder) await printAfterClose(order.id);
    showSuccessToast('order.closed_successfully');
  }, [order, list, type, amount]);

  const confirmed = async () => {
    setConfirming(false);
    if (!order) return;
    const shift = await closedShiftOf(order);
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
          disabled={closing || (!plainClose && !complete && !(amount > 0))}
          onClick={() => setConfirming(true)}
        />
      </div>
      <ConfirmDialog
        open={confirming}
        title={t('order.confirm_close')}
        description={t('order.close_warning')}
        cancelLabel={t('control.cancel')}
        confirmLabel={t('control.finalize_order')}
        onCancel={() => setConfirming(false)}
        onConfirm={() => void confirmed()}
      />
      <ConfirmDialog
        open={closedShift !== null}
        title={t('income.closed_shift_title')}
        description={closedShift?.text ?? ''}
        cancelLabel={t('control.cancel')}
        confirmLabel={t('income.post_anyway')}
        onCancel={() => setClosedShift(null)}
        onConfirm={() => {
          setClosedShift(null);
          void close();
        }}
      />
      {receiptOpen && <ReceiptDialog order={order} onClose={() => setReceiptOpen(false)} />}
      {quickOpen && <QuickView order={order} onClose={() => setQuickOpen(false)} />}
    </div>
  );
}

/** The lines (not editable), the stored payments and the total. */
function QuickView({ order, onClose }: { order: OrderEntity; onClose: () => void }) {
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

