// The filters of the reference screens, applied to the loaded lists; texts compare ignoring case.
import type { GroupEntity, MarkEntity, TaxEntity, UnitEntity } from '@/api/records';

const has = (text: string | null | undefined, part: string) => (text ?? '').toLowerCase().includes(part.toLowerCase());
const hasAny = (text: string, parts: string[]) => parts.some((p) => has(text, p));

export type UnitCategory = 'volume' | 'weight' | 'length' | 'other';
export type MarkCategory = 'premium' | 'eco' | 'standard' | 'vip' | 'other';

/** A unit's category from its short name, tested in this order. */
export function unitCategory(shortName: string): UnitCategory {
  if (has(shortName, 'lb')) return 'weight';
  if (hasAny(shortName, ['л', 'мл', 'L', 'ml', 'gal', 'qt'])) return 'volume';
  if (hasAny(shortName, ['кг', 'г', 'kg', 'g', 'oz'])) return 'weight';
  if (hasAny(shortName, ['м', 'см', 'мм', 'm', 'cm', 'mm', 'ft', 'in'])) return 'length';
  return 'other';
}

/** A mark's category from its name. */
export function markCategory(name: string): MarkCategory {
  if (hasAny(name, ['премиум', 'premium'])) return 'premium';
  if (hasAny(name, ['эко', 'eco'])) return 'eco';
  if (hasAny(name, ['стандарт', 'standard'])) return 'standard';
  if (hasAny(name, ['vip', 'люкс'])) return 'vip';
  return 'other';
}

export interface TaxFilter {
  search?: string;
  rateFrom?: number;
  rateTo?: number;
  kind?: 'inclusive' | 'exclusive';
  status?: 'active' | 'pending';
}

/** Taxes whose name or short name holds the search, rate within the range, kind and status. */
export function filterTaxes(taxes: TaxEntity[], f: TaxFilter, now: Date = new Date()): TaxEntity[] {
  return taxes.filter((t) => {
    if (f.search && !has(t.name, f.search) && !has(t.short_name, f.search)) return false;
    const rate = Number(t.rate);
    if (f.rateFrom !== undefined && rate < f.rateFrom) return false;
    if (f.rateTo !== undefined && rate > f.rateTo) return false;
    if (f.kind === 'inclusive' && !t.is_inclusive) return false;
    if (f.kind === 'exclusive' && t.is_inclusive) return false;
    if (f.status) {
      const pending = new Date(t.d_begin).getTime() > now.getTime();
      if (f.status === 'pending' ? !pending : pending) return false;
    }
    return true;
  });
}

export function filterGroups(groups: GroupEntity[], f: { search?: string; type?: string }): GroupEntity[] {
  return groups.filter((g) => (!f.search || has(g.name, f.search)) && (!f.type || g.group_type === f.type));
}

export function filterUnits(units: UnitEntity[], f: { search?: string; category?: string }): UnitEntity[] {
  return units.filter(
    (u) =>
      (!f.search || has(u.name, f.search) || has(u.short_name, f.search)) &&
      (!f.category || unitCategory(u.short_name) === f.category),
  );
}

export function filterMarks(marks: MarkEntity[], f: { search?: string; category?: string }): MarkEntity[] {
  return marks.filter(
    (m) => (!f.search || has(m.name, f.search)) && (!f.category || markCategory(m.name) === f.category),
  );
}

/** The local midnight of a "yyyy-MM-dd" day as ISO 8601 UTC text. */
export function dayToUtcText(day: string): string {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, (m ?? 1) - 1, d ?? 1).toISOString();
}

/** The local day ("yyyy-MM-dd") of a date-time text. */
export function localDay(dateTime: string | Date): string {
  const d = typeof dateTime === 'string' ? new Date(dateTime) : dateTime;
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** "dd.MM.yyyy" of a date-time text. */
export function dayText(dateTime: string): string {
  const [y, m, d] = localDay(dateTime).split('-');
  return `${d}.${m}.${y}`;
}
