// The price dialog of a product: the current prices, a new price from a chosen day, and the
// price history with deletion.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import { Calendar } from 'primereact/calendar';
import { NumericInput } from '@/components/NumericInput';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import type { PriceEntity, PriceType, ProductEntity } from '@/api/records';
import { PriceTypeValues } from '@/api/records';
import { translate } from '@/i18n';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { useProductStore } from '@/features/catalogue/productStore';
import { formatSom, localMidnightIso, priceHistory, slashDate } from '@/features/catalogue/productModel';
import '@/kit-theme/kit-overlay.css';

const PRICE_TONE: Record<PriceType, string> = { Sale: 'success', Income: 'info', Outcome: 'danger' };
const PRICE_FIELD: Record<PriceType, 'sale_price' | 'income_price' | 'outcome_price'> = {
  Sale: 'sale_price',
  Income: 'income_price',
  Outcome: 'outcome_price',
};

export const priceCaption = (type: PriceType) => translate(`product.${type.toLowerCase()}`);

export interface PriceDialogProps {
  product: ProductEntity | null;
  onHide: () => void;
  /** After a price was saved or deleted: the page reloads. */
  onChanged: () => void;
}

function failureOf(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function PriceDialog({ product, onHide, onChanged }: PriceDialogProps) {
  const { t } = useTranslation();
  const id = product?.id ?? null;
  const stored = useProductStore((s) => (id ? s.products.find((p) => p.id === id) : undefined));
  const busy = useProductStore((s) => s.loading);
  const shown = stored ?? product;
  const [type, setType] = useState<PriceType>('Sale');
  const [value, setValue] = useState(0);
  const [day, setDay] = useState(() => new Date());
  const deleting = useDeleteWithConfirm<PriceEntity>((price) => remove(price));

  useEffect(() => {
    if (!id) return;
    setType('Sale');
    setDay(new Date());
    useProductStore
      .getState()
      .loadPrices(id)
      .catch((e: unknown) => console.error('[Products] Failed to load prices:', e));
  }, [id]);

  const current = (tp: PriceType) => Number(shown?.[PRICE_FIELD[tp]] ?? 0);
  // The value follows the type: refilled with that type's current price.
  useEffect(() => {
    setValue(Number(shown?.[PRICE_FIELD[type]] ?? 0));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [type, id]);

  const reload = async () => {
    await useProductStore.getState().loadProducts().catch((e: unknown) => console.error('[Products] Failed to reload:', e));
    if (id) await useProductStore.getState().loadPrices(id).catch(() => undefined);
    onChanged();
  };

  const add = async () => {
    if (!id || !(value > 0) || busy) return;
    try {
      await useProductStore.getState().savePrice({ id: null, product_id: id, value, start_time: localMidnightIso(day), price_type: type });
      showSuccessToast('product.prices.saved');
      setDay(new Date());
      await reload();
    } catch (e) {
      showErrorToast(failureOf(e, 'product.prices.save_failed'));
    }
  };

  const remove = async (price: PriceEntity) => {
    try {
      await useProductStore.getState().deletePrice(price);
      showSuccessToast('product.prices.deleted');
      await reload();
    } catch (e) {
      showErrorToast(failureOf(e, 'product.prices.delete_failed'));
    }
  };

  const history = priceHistory(shown?.prices);
  return (
    <Dialog
      visible={product !== null}
      onHide={onHide}
      header={`${t('product.manage_prices')} - ${shown?.name ?? ''}`}
      modal
      className="kv-price-dialog"
    >
      <div className="kv-price-tiles">
        {PriceTypeValues.map((tp) => (
          <div key={tp} className={`kv-price-tile kv-tone-${PRICE_TONE[tp]}`} data-testid={`price-${tp}`}>
            <span>{priceCaption(tp)}</span>
            <strong>{formatSom(current(tp))}</strong>
          </div>
        ))}
      </div>
      <div className="kv-price-entry">
        <select aria-label={t('product.prices.type')} value={type} onChange={(e) => setType(e.target.value as PriceType)}>
          {PriceTypeValues.map((tp) => (
            <option key={tp} value={tp}>
              {priceCaption(tp)}
            </option>
          ))}
        </select>
        <NumericInput value={value} onChange={setValue} onEnterPress={() => void add()} placeholder={t('product.prices.value')} />
        <Calendar
          value={day}
          onChange={(e) => e.value instanceof Date && setDay(e.value)}
          dateFormat="yy/mm/dd"
          aria-label={t('product.prices.start')}
          showIcon
        />
        <Button type="button" icon="pi pi-plus" label={t('product.prices.add')} disabled={!(value > 0) || busy} onClick={() => void add()} />
      </div>
      <h3>{t('product.prices.history')}</h3>
      <div className="kv-price-history">
        {history.length === 0 ? (
          <div className="kv-empty">
            <div>{t('product.prices.empty')}</div>
            <div className="kv-muted">{t('product.prices.empty_hint')}</div>
          </div>
        ) : (
          history.map((p) => (
            <div key={String(p.id)} className="kv-price-row" data-testid="price-row">
              <span className={`kv-badge kv-tone-${PRICE_TONE[p.price_type]}`}>{priceCaption(p.price_type)}</span>
              <strong>{formatSom(p.value)}</strong>
              <span className="kv-muted">
                {t('product.prices.from')} {slashDate(new Date(p.start_time))}
              </span>
              <Button type="button" text severity="danger" icon="pi pi-trash" aria-label={t('product.delete')} onClick={() => deleting.ask(p)} />
            </div>
          ))
        )}
      </div>
      <DeleteConfirmDialog
        state={deleting}
        title={t('product.prices.delete_title')}
        confirmLabel={t('product.delete')}
        question={(p) => (
          <>
            <div>{t('product.prices.delete_question', { price: formatSom(p.value), type: priceCaption(p.price_type) })}</div>
            <div className="kv-muted">{t('product.irreversible')}</div>
          </>
        )}
      />
    </Dialog>
  );
}
