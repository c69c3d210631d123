// The order panel's product picker: a searchable list of the products the order may take, drawn
// only around its visible part, with the quantity (and a goods receipt's price) to add.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { OrderEntity, ProductEntity } from '@/api/records';
import { NumericInput } from '@/components/NumericInput';
import { showErrorToast } from '@/app/toast';
import { useProductStore } from '@/features/catalogue/productStore';
import { useUserStore } from '@/stores/userStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { money2 } from '@/features/orders/orderTexts';
import { formatQuantity } from '@/lib/format';
import { incomeRights, productsForOrder, searchProducts } from '@/features/orders/orderModel';
import { failureOf, useRoles } from '@/features/orders/panelHelpers';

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
                {formatQuantity(p.balance)} {p.unit?.short_name ?? ''}
              </span>
            </small>
          </button>
        ))}
      </div>
    </div>
  );
}

export function ProductPicker({ order }: { order: OrderEntity }) {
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
