// The operator's order of the dispensers (the home screen, the monitor windows and the dispenser
// screen list them in it): a list of dispenser ids kept in local storage under "dispenser-order".
// Dispensers in the order keep its sequence and come before the others; the others follow by
// base address.
import { create } from 'zustand';

export const DISPENSER_ORDER_KEY = 'dispenser-order';

interface Ordered {
  id?: string | null;
  base_address: number;
}

export function readStoredOrder(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(DISPENSER_ORDER_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((v): v is string => typeof v === 'string') : [];
  } catch (e) {
    console.error('Failed to load dispenser order from storage:', e);
    return [];
  }
}

function writeStoredOrder(order: string[]): void {
  try {
    localStorage.setItem(DISPENSER_ORDER_KEY, JSON.stringify(order));
  } catch (e) {
    console.error('Failed to save dispenser order to storage:', e);
  }
}

/** The list sorted by the order (a copy); with an empty order, by base address. */
export function sortByOrder<T extends Ordered>(list: T[], order: string[]): T[] {
  const rank = new Map(order.map((id, i) => [id, i]));
  const at = (d: T) => (d.id ? rank.get(d.id) : undefined);
  return [...list].sort((a, b) => {
    const ra = at(a);
    const rb = at(b);
    if (ra !== undefined && rb !== undefined) return ra - rb;
    if (ra !== undefined) return -1;
    if (rb !== undefined) return 1;
    return a.base_address - b.base_address;
  });
}

/** The order with `id` taken out (when present) and put at `index`. */
export function moveInOrder(order: string[], id: string, index: number): string[] {
  const next = order.filter((v) => v !== id);
  next.splice(Math.max(0, Math.min(index, next.length)), 0, id);
  return next;
}

interface DispenserOrderState {
  order: string[];
  /** Sorts a freshly loaded list by the order and makes the order that list's ids. */
  adopt: <T extends Ordered>(list: T[]) => T[];
  move: (id: string, index: number) => void;
  setOrder: (order: string[]) => void;
}

export const useDispenserOrderStore = create<DispenserOrderState>()((set, get) => ({
  order: readStoredOrder(),
  adopt: (list) => {
    const sorted = sortByOrder(list, get().order);
    get().setOrder(sorted.flatMap((d) => (d.id ? [d.id] : [])));
    return sorted;
  },
  move: (id, index) => get().setOrder(moveInOrder(get().order, id, index)),
  setOrder: (order) => {
    writeStoredOrder(order);
    set({ order });
  },
}));
