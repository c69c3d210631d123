// The discount rule as the form edits it, its validation, the record sent to `save_discount`,
// the sample quantity of the worked example, and the short and long texts of a rule.
import type { DiscountDTO, DiscountEntity, DiscountUnitType, OrderType, ProductType } from '@/api/records';
import { formatNumber as formatAnyNumber } from '@/lib/format';

export type Condition = 'always' | 'volume' | 'money';
export const CHANNELS: OrderType[] = ['Sale', 'SaleDispenser', 'ContractSaleDispenser'];
export const SIZE_KINDS: DiscountUnitType[] = ['Percent', 'MoneyPrice', 'MoneySum', 'Count'];
export const CONDITIONS: Condition[] = ['always', 'volume', 'money'];

export interface DiscountForm {
  id: string | null;
  name: string;
  discountType: DiscountEntity['discount_type'];
  productType: ProductType | null;
  sizeKind: DiscountUnitType;
  value: number;
  condition: Condition;
  bound: number;
  onlyAbove: boolean;
  channels: OrderType[];
  productIds: string[];
  groupIds: string[];
  targetsLoaded: boolean;
}

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

export function newDiscountForm(): DiscountForm {
  return {
    id: null, name: '', discountType: 'Price', productType: null, sizeKind: 'Percent', value: 0, condition: 'always',
    bound: 0, onlyAbove: false, channels: ['Sale', 'SaleDispenser'], productIds: [], groupIds: [], targetsLoaded: true,
  };
}

export function conditionOf(d: Pick<DiscountEntity, 'bound' | 'discount_bound_type'>): Condition {
  if (num(d.bound) <= 0) return 'always';
  return d.discount_bound_type === 'Money' ? 'money' : 'volume';
}

/** The channels a record lists, in their fixed order. */
export function channelsOf(orderTypes: OrderType[] | null | undefined): OrderType[] {
  return CHANNELS.filter((c) => (orderTypes ?? []).includes(c));
}

export function formFromDiscount(d: DiscountEntity): DiscountForm {
  return {
    id: d.id ?? null,
    name: d.name,
    discountType: d.discount_type,
    productType: d.product_type ?? null,
    sizeKind: d.discount_unit_type,
    value: num(d.value),
    condition: conditionOf(d),
    bound: num(d.bound),
    onlyAbove: d.only_above_bound,
    channels: channelsOf(d.order_types),
    productIds: d.targets?.product_ids ?? [],
    groupIds: d.targets?.group_ids ?? [],
    targetsLoaded: d.targets !== null && d.targets !== undefined,
  };
}

/** Counting only above the bound applies to a percentage or a sum per unit with a condition. */
export function onlyAboveAllowed(f: Pick<DiscountForm, 'condition' | 'sizeKind'>): boolean {
  return f.condition !== 'always' && (f.sizeKind === 'Percent' || f.sizeKind === 'MoneyPrice');
}

/** Ticking a channel keeps the fixed order. */
export function toggleChannel(channels: OrderType[], c: OrderType): OrderType[] {
  const next = channels.includes(c) ? channels.filter((x) => x !== c) : [...channels, c];
  return CHANNELS.filter((x) => next.includes(x));
}

export function toDiscountDTO(f: DiscountForm): DiscountDTO {
  const dto: DiscountDTO = {
    id: f.id,
    name: f.name.trim(),
    discount_type: f.discountType,
    discount_bound_type: f.condition === 'money' ? 'Money' : 'Volume',
    discount_unit_type: f.sizeKind,
    product_type: f.productType,
    bound: f.condition === 'always' ? 0 : f.bound,
    value: f.value,
    order_type: f.channels[0] ?? 'Sale',
    order_types: CHANNELS.filter((c) => f.channels.includes(c)),
    only_above_bound: onlyAboveAllowed(f) ? f.onlyAbove : false,
  };
  if (f.targetsLoaded) {
    dto.product_ids = f.productIds;
    dto.group_ids = f.groupIds;
  }
  return dto;
}

export type FieldError = 'name' | 'value' | 'bound' | 'channels';
export type FormErrors = Partial<Record<FieldError, string>>;

/** Messages are keys under `discount.validation`. */
export function validateDiscount(f: DiscountForm): FormErrors {
  const e: FormErrors = {};
  if (f.name.trim() === '') e.name = 'discount.validation.name';
  if (!(f.value > 0)) e.value = 'discount.validation.value_positive';
  else if (f.sizeKind === 'Percent' && f.value > 100) e.value = 'discount.validation.percent_max';
  else if (f.sizeKind === 'Count' && (!Number.isInteger(f.value) || f.value < 2)) e.value = 'discount.validation.count_n';
  if (f.bound < 0 || (f.condition !== 'always' && !(f.bound > 0))) e.bound = 'discount.validation.bound_positive';
  if (f.channels.length === 0) e.channels = 'discount.validation.channels';
  return e;
}

/** The tab that holds the first failing field: 0 the condition tab, else none. */
export function firstFailingTab(e: FormErrors): number | null {
  return e.bound || e.channels ? 0 : null;
}

/** The quantity of the worked example for a sample product price. */
export function exampleQuantity(f: DiscountForm, price: number): number {
  let q = 10;
  if (f.condition === 'volume' && f.bound > 0) q = f.bound;
  else if (f.condition === 'money' && f.bound > 0 && price > 0) q = Math.ceil(f.bound / price);
  const dto = toDiscountDTO(f);
  if (dto.only_above_bound && f.bound > 0 && f.condition !== 'always') q = Math.ceil(q * 1.5);
  if (f.sizeKind === 'Count' && f.value > q) q = f.value;
  return q;
}

export interface NamedItem {
  id?: string | null;
  name: string;
}

/** The unit of a rule: the one short name of every targeted product, else the fallback. */
export function ruleUnit(
  productIds: string[], groupIds: string[],
  products: { id?: string | null; group?: { id?: string | null } | null; unit?: { short_name: string } | null }[],
  fallback: string,
): string {
  const targeted = products.filter(
    (p) => (p.id && productIds.includes(p.id)) || (p.group?.id && groupIds.includes(p.group.id)),
  );
  const units = new Set(targeted.map((p) => p.unit?.short_name).filter((u): u is string => Boolean(u)));
  return units.size === 1 ? [...units][0] : fallback;
}

type T = (key: string, options?: Record<string, unknown>) => string;

export const formatNumber = (n: number) => formatAnyNumber(n, { maxFraction: 2 });

export function shortSize(f: Pick<DiscountForm, 'sizeKind' | 'value'>, unit: string, t: T): string {
  return t(`discount.short.size.${f.sizeKind}`, { value: formatNumber(f.value), unit });
}

export function shortCondition(f: Pick<DiscountForm, 'condition' | 'bound' | 'onlyAbove' | 'sizeKind'>, unit: string, t: T) {
  const text = t(`discount.short.condition.${f.condition}`, { bound: formatNumber(f.bound), unit });
  return f.onlyAbove && f.condition !== 'always' ? `${text} (${t('discount.short.above')})` : text;
}

export function shortChannels(channels: OrderType[], t: T): string {
  return channels.map((c) => t(`discount.short.channel.${c}`)).join(', ');
}

export function shortTargets(productIds: string[], groupIds: string[], t: T): string {
  const parts: string[] = [];
  if (groupIds.length) parts.push(t('discount.short.groups', { count: groupIds.length }));
  if (productIds.length) parts.push(t('discount.short.products', { count: productIds.length }));
  return parts.length ? parts.join(', ') : t('discount.short.unbound');
}

const capitalise = (s: string) => (s ? s[0].toLocaleUpperCase('ru-RU') + s.slice(1) : s);

/** The first line of the rule in words. */
export function longFirstLine(f: DiscountForm, unit: string, t: T): string {
  let text = t(`discount.summary.size.${f.sizeKind}`, { value: formatNumber(f.value), unit });
  if (f.condition !== 'always') {
    text += `, ${t(`discount.summary.condition.${f.condition}`, { bound: formatNumber(f.bound), unit })}`;
    if (f.onlyAbove && onlyAboveAllowed(f)) text += `, ${t('discount.summary.above')}`;
  }
  return `${capitalise(text)}.`;
}

/** The second line: channels and targets. */
export function longSecondLine(f: DiscountForm, groupNames: string[], productNames: string[], t: T): string {
  const channels = f.channels.map((c) => t(`discount.summary.channel.${c}`));
  const joined =
    channels.length < 2 ? channels.join('') : `${channels.slice(0, -1).join(', ')} ${t('discount.summary.and')} ${channels[channels.length - 1]}`;
  const parts: string[] = [];
  if (joined) parts.push(capitalise(joined));
  if (groupNames.length) parts.push(t('discount.summary.groups', { names: groupNames.join(', ') }));
  if (productNames.length) parts.push(t('discount.summary.products', { names: productNames.join(', ') }));
  return parts.join(' · ');
}

/** The one-line label of a discount in other forms. */
export function discountLabel(d: DiscountEntity, unit: string, t: T): string {
  const f = formFromDiscount(d);
  const where = f.channels.length ? shortChannels(f.channels, t) : t(`lists.order_type.${d.order_type}`);
  return `${d.name} — ${shortSize(f, unit, t)}, ${where}`;
}
