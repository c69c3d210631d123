// What the contract dialog's car sections work out on their own: the cards a car may take, the
// card records that bind or unbind one, the car limit form and the record it saves, and how much
// of a bounded limit its current period has used.
import type { CardEntity, LimitConsumption, LimitDTO, LimitEntity, LimitPeriodType, LimitType } from '@/api/records';
import { addDays, cardToSave, dayToInstant, newCardForm } from '@/features/clients/cardModel';

/** The limit types in the order the form offers them; the first is the default. */
export const CAR_LIMIT_TYPES: readonly LimitType[] = ['LimitVolume', 'LimitSumm', 'Unlimited'];
/** The periods of a bounded limit in the order offered. */
export const CAR_LIMIT_PERIODS: readonly LimitPeriodType[] = ['Day', 'Week', 'Month', 'Total'];

/** The client's cards a car may take: those bound to no car, and those bound to this one. */
export function bindableCards(cards: CardEntity[], carId: string): CardEntity[] {
  return cards.filter((c) => !c.contract_car_id || c.contract_car_id === carId);
}

/** The card as `save_card` receives it to bind it to a car, or to no car with `carId` null. */
export function cardBoundTo(card: CardEntity, carId: string | null): CardEntity {
  return { ...card, client: null, topups: null, contract_car_id: carId };
}

export interface NewCarCard {
  name: string;
  hwId: string;
  dBegin: string;
  dEnd: string;
  comment: string;
}

export function newCarCard(today: string): NewCarCard {
  const f = newCardForm(today);
  return { name: '', hwId: '', dBegin: f.dBegin, dEnd: f.dEnd, comment: '' };
}

/** A new Ready card of the contract's client, bound to the car, with no money on it. */
export function newCardForCar(form: NewCarCard, clientId: string, carId: string): CardEntity {
  const card = cardToSave({ ...form, state: 'Ready', clientId }, null);
  return { ...card, contract_car_id: carId };
}

export interface CarLimitForm {
  limitType: LimitType;
  periodType: LimitPeriodType;
  productId: string; // "" for every product
  value: string;
  dBegin: string;
  dEnd: string;
  comment: string;
}

export function newCarLimitForm(today: string): CarLimitForm {
  return { limitType: 'LimitVolume', periodType: 'Month', productId: '', value: '', dBegin: today, dEnd: addDays(today, 365), comment: '' };
}

export const isBounded = (type: LimitType) => type !== 'Unlimited';

/** A bounded limit needs its value typed; an Unlimited one needs nothing more. */
export function carLimitReady(f: CarLimitForm): boolean {
  return !isBounded(f.limitType) || f.value.trim() !== '';
}

/** The record `save_limit` receives: an Unlimited limit goes with value 0 and no product, whatever
 *  the hidden fields held; an unreadable value counts as 0. */
export function carLimitToSave(f: CarLimitForm, carId: string): LimitDTO {
  const bounded = isBounded(f.limitType);
  const value = Number(f.value.trim().replace(',', '.'));
  return {
    id: null,
    device_id: '',
    contract_car_id: carId,
    limit_type: f.limitType,
    period_type: f.periodType,
    product_id: bounded && f.productId !== '' ? f.productId : null,
    d_begin: dayToInstant(f.dBegin),
    d_end: dayToInstant(f.dEnd),
    include_holidays: true,
    limit_value: bounded && Number.isFinite(value) ? value : 0,
    discount_id: null,
    comment: f.comment.trim(),
    created_at: '',
    updated_at: '',
    deleted_at: null,
    version: 0,
  };
}

export type UsageTone = 'danger' | 'warning' | 'ok';

export interface LimitUsage {
  consumed: number;
  left: number;
  /** The bar's width in percent, 0–100. */
  percent: number;
  tone: UsageTone;
}

/** What a bounded limit has used of its value (litres for a volume limit, money for a sum
 *  limit); none for an Unlimited limit or without a known consumption. */
export function limitUsage(limit: Pick<LimitEntity, 'limit_type' | 'limit_value'>, used: LimitConsumption | undefined): LimitUsage | null {
  if (!isBounded(limit.limit_type) || !used) return null;
  const consumed = limit.limit_type === 'LimitSumm' ? used.total_amount : used.total_volume;
  const value = limit.limit_value;
  const ratio = value > 0 ? consumed / value : consumed > 0 ? Infinity : 0;
  return {
    consumed,
    left: Math.max(0, value - consumed),
    percent: Math.min(100, ratio * 100),
    tone: ratio > 0.9 ? 'danger' : ratio > 0.7 ? 'warning' : 'ok',
  };
}
