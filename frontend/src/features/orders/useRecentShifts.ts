// The closed and open shifts offered by the order filter, newest first.
import { useEffect, useState } from 'react';
import type { ShiftEntity } from '@/api/records';
import { shiftApi } from '@/features/shifts/shiftApi';
import { errorText } from '@/stores/runAction';

export interface RecentShifts {
  shifts: ShiftEntity[];
  loading: boolean;
  error: string | null;
}

/** The latest 50 shifts, asked for each time `active` turns on (or `key` changes while it is);
 *  a failure leaves the list empty. */
export function useRecentShifts(active: boolean, key: unknown): RecentShifts {
  const [state, setState] = useState<RecentShifts>({ shifts: [], loading: false, error: null });
  useEffect(() => {
    if (!active) return undefined;
    let current = true;
    setState((s) => ({ ...s, loading: true, error: null }));
    shiftApi
      .getShifts({ first: 0, rows: 50, page: 1, sort_field: 'DOpen', sort_order: 'Desc', filters: {} })
      .then((r) => current && setState({ shifts: r?.items ?? [], loading: false, error: null }))
      .catch((e: unknown) => current && setState({ shifts: [], loading: false, error: errorText(e) }));
    return () => {
      current = false;
    };
  }, [active, key]);
  return state;
}
