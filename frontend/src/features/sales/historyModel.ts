// The dispenser history sheet without the screen: the choice of how many orders, the store that
// asks the core for them (a late answer to an older question is dropped), and the figures of each
// order's paper receipt.
import { create } from 'zustand';
import type { OrderEntity, OrderItemEntity } from '@/api/records';
import { groupNumber } from '@/components/numberText';
import { chequeNumber, subtotal } from '@/features/orders/orderModel';
import { orderApi } from '@/features/orders/orderApi';

/** How many of the dispenser's last orders the sheet may show; 15 until the operator chooses. */
export const HISTORY_LIMITS = [5, 10, 15, 20, 50] as const;
export const DEFAULT_HISTORY_LIMIT = 15;

/** A decimal field as the core sends it (number or text); unreadable → 0. */
function figure(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value ?? 0);
  return Number.isFinite(n) ? n : 0;
}

/** Money on the receipt: rounded to kopecks (no float residue of count × price), grouped by
 *  blanks of three, "0" for nothing. */
export function receiptMoney(value: unknown): string {
  const n = Math.round(figure(value) * 100) / 100;
  return groupNumber(n === 0 ? 0 : n) || '0';
}

/** A count on the receipt, grouped like money, up to three decimals. */
export function receiptCount(value: unknown): string {
  const n = Math.round(figure(value) * 1000) / 1000;
  return groupNumber(n === 0 ? 0 : n) || '0';
}

export interface ReceiptLineFigures {
  /** count × price */
  sum: number;
  tax: number;
  cost: number;
}

export interface ReceiptFigures {
  cheque: string;
  lines: ReceiptLineFigures[];
  /** Σ count × price */
  subtotal: number;
  /** Σ of the lines' discounts */
  discount: number;
  /** Σ of the lines' taxes */
  tax: number;
  /** the order's own sum */
  total: number;
}

export function receiptLineFigures(line: OrderItemEntity): ReceiptLineFigures {
  return { sum: figure(line.count) * figure(line.price), tax: figure(line.tax), cost: figure(line.cost) };
}

/** The arithmetic of an order's receipt: its number, per line count × price, and the sums. */
export function receiptFigures(order: OrderEntity): ReceiptFigures {
  const items = order.items ?? [];
  const sum = (pick: (line: OrderItemEntity) => unknown) => items.reduce((s, line) => s + figure(pick(line)), 0);
  return {
    cheque: chequeNumber(order.id),
    lines: items.map(receiptLineFigures),
    subtotal: figure(subtotal(items)),
    discount: sum((line) => line.discount),
    tax: sum((line) => line.tax),
    total: figure(order.summ),
  };
}

export type HistoryLoader = (dispenserId: string, limit: number) => Promise<OrderEntity[] | null>;

/** The core's last `limit` orders of a dispenser. */
export const loadDispenserHistory: HistoryLoader = (dispenserId, limit) => orderApi.getOneDispenserHistory(dispenserId, limit);

export interface HistorySheetState {
  /** the dispenser whose sheet is open, or null */
  dispenserId: string | null;
  limit: number;
  orders: OrderEntity[];
  loading: boolean;
  error: string | null;
  /** the number of the latest question; answers to older ones are dropped */
  asked: number;
  /** Opens the sheet of a dispenser and asks for its orders (from the core unless `load` is given). */
  open: (dispenserId: string, load?: HistoryLoader) => void;
  choose: (limit: number, load?: HistoryLoader) => void;
  close: () => void;
  /** The home screen left: the next visit starts again at 15. */
  reset: () => void;
}

/** The failure's text, else the catalogue key of the sheet's own message. */
function historyFailure(e: unknown): string {
  const text = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
  return text || 'order.history_load_error';
}

export const useHistorySheetStore = create<HistorySheetState>()((set, get) => {
  const ask = (load: HistoryLoader) => {
    const { dispenserId, limit } = get();
    if (!dispenserId) return;
    const asked = get().asked + 1;
    set({ asked, loading: true, error: null });
    const current = () => get().asked === asked && get().dispenserId === dispenserId;
    load(dispenserId, limit).then(
      (orders) => {
        if (current()) set({ orders: Array.isArray(orders) ? orders : [], loading: false });
      },
      (e: unknown) => {
        if (current()) set({ orders: [], loading: false, error: historyFailure(e) });
      },
    );
  };
  return {
    dispenserId: null,
    limit: DEFAULT_HISTORY_LIMIT,
    orders: [],
    loading: false,
    error: null,
    asked: 0,
    open: (dispenserId, load = loadDispenserHistory) => {
      set({ dispenserId, orders: [], error: null });
      ask(load);
    },
    choose: (limit, load = loadDispenserHistory) => {
      set({ limit });
      ask(load);
    },
    // Bumping the question number drops an answer still on its way.
    close: () => set((s) => ({ dispenserId: null, orders: [], error: null, loading: false, asked: s.asked + 1 })),
    reset: () => set((s) => ({ dispenserId: null, orders: [], error: null, loading: false, asked: s.asked + 1, limit: DEFAULT_HISTORY_LIMIT })),
  };
});
