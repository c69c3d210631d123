// The money of a shift: the movement report of its period, with its loading and failure.
import { useEffect, useState } from 'react';
import type { MovementReport, ShiftEntity } from '@/api/records';
import { failureSentence } from '@/lib/errorText';
import { orderApi } from '@/features/orders/orderApi';

/** The movement report of the shift's period: [opening, closing or now]. */
export function useShiftMoney(shift: ShiftEntity): { report: MovementReport | null; count: number; error: string | null; loading: boolean } {
  const [state, setState] = useState<{ report: MovementReport | null; count: number; error: string | null; loading: boolean }>({
    report: null,
    count: 0,
    error: null,
    loading: true,
  });
  useEffect(() => {
    let live = true;
    setState({ report: null, count: 0, error: null, loading: true });
    const end = shift.d_close ?? new Date().toISOString();
    orderApi
      .getMovementReport({ first: 0, rows: 1, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: { d_move: [shift.d_open, end] } })
      .then(
        (reply) => live && setState({ report: reply?.meta ?? null, count: Number(reply?.count ?? 0), error: null, loading: false }),
        (e: unknown) => live && setState({ report: null, count: 0, error: failureSentence(e), loading: false }),
      );
    return () => {
      live = false;
    };
  }, [shift.id, shift.d_open, shift.d_close]);
  return state;
}
