// The texts of orders shared by the panel, the receipts and the order page: money with two
// decimals, payment and order type captions, and the label of an applied line discount.
import type { OrderItemDiscountEntity } from '@/api/records';
import { translate } from '@/i18n';
import { formatFixed, formatMoney, formatNumber } from '@/lib/format';

/** Money with two decimals ("15 000,00"). */
export function money2(value: unknown): string {
  return formatFixed(value, 2);
}

/** Money with up to two decimals. */
export function moneyUz(value: unknown): string {
  return formatMoney(value, 2);
}

/** A number with up to six decimals (discount rates, bounds and amounts). */
function ruNumber(value: unknown): string {
  return formatNumber(value, { maxFraction: 6 });
}

export function paymentTypeLabel(type: string | null | undefined): string {
  if (!type) return translate('payment.unknown');
  return translate(`payment.type.${type.toLowerCase()}`);
}

export function orderTypeLabel(type: string): string {
  return translate(`order.type.${type.toLowerCase()}`);
}

/** "−1 500 сум"-style label of a discount applied to a line whose unit is `lineUnit`. */
export function discountLabel(d: OrderItemDiscountEntity, lineUnit: string): string {
  const amount = `−${ruNumber(d.value)}`;
  if (!d.unit_type) return translate('discount.applied.plain', { name: d.name, amount });
  const above = d.only_above_bound && Number(d.bound ?? 0) > 0;
  const unit = lineUnit || translate('discount.unit_fallback');
  const boundUnit = d.bound_type === 'Money' ? translate('currency.sum') : unit;
  const vars = { amount, unit, bound_unit: boundUnit, rate: ruNumber(d.rate), bound: ruNumber(d.bound), qty: ruNumber(d.applied_count) };
  switch (d.unit_type) {
    case 'MoneyPrice':
      return translate(above ? 'discount.applied.price_above' : 'discount.applied.price', vars);
    case 'Percent':
      return translate(above ? 'discount.applied.percent_above' : 'discount.applied.percent', vars);
    case 'MoneySum':
      return translate('discount.applied.sum', vars);
    case 'Count':
      return translate('discount.applied.count', vars);
    default:
      return translate('discount.applied.plain', { name: d.name, amount });
  }
}
