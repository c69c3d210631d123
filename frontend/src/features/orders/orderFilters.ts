// The order page's filter form and the `OrderFilter` it sends.
import type { OrderFilter, OrderType } from '@/api/records';

export interface OrderFilterForm {
  /** Kept in the form only: the core has no free-text order search. */
  search?: string;
  id?: string;
  order_type?: OrderType | '';
  client_id?: string;
  company?: string;
  /** A chosen shift: its opening to its closing (now while open). */
  shift_id?: string;
  shift?: { d_open: string; d_close: string | null } | null;
  /** A date range, "YYYY-MM-DD": from the start of the first day to the end of the last. */
  from?: string;
  to?: string;
  include_deleted?: boolean;
}

function localDay(day: string, end: boolean): Date {
  const [y, m, d] = day.split('-').map(Number);
  return end ? new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, 23, 59, 59, 999) : new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, 0, 0, 0, 0);
}

const blankToNull = (v: string | undefined) => (v === undefined || v.trim() === '' ? null : v.trim());

/** The filter sent to the core: empty fields are null, the period is two ISO times. */
export function orderFilterOf(form: OrderFilterForm, now: Date): OrderFilter {
  let d_move: [string, string] | null = null;
  if (form.shift_id && form.shift) {
    d_move = [new Date(form.shift.d_open).toISOString(), form.shift.d_close ? new Date(form.shift.d_close).toISOString() : now.toISOString()];
  } else if (form.from || form.to) {
    const from = form.from ? localDay(form.from, false) : new Date(0);
    const to = form.to ? localDay(form.to, true) : now;
    d_move = [from.toISOString(), to.toISOString()];
  }
  return {
    id: blankToNull(form.id),
    order_type: form.order_type ? form.order_type : null,
    client_id: blankToNull(form.client_id),
    company: blankToNull(form.company),
    d_move,
    include_deleted: form.include_deleted ? true : null,
  };
}
