// reportApi: the report commands that no other area's API module carries.
import { invoke } from '@/api/request';
import type {
  FuelingOrderTableRequest, SummaryTotalsParams
} from '@/api/records';
import { withMillis } from '@/features/reports/reportFormat';

function num(v: unknown): number {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

export interface NozzleTotals {
  nozzle_id: string;
  fo_volume: number;
  fo_amount: number;
  oi_volume: number;
  oi_amount: number;
}

export const reportApi = {
  getFuelingOrderItems: (params: FuelingOrderTableRequest) =>
    invoke('get_fueling_order_items', params),
  /** The database totals per nozzle (the core answers an object keyed by nozzle id), as numbers. */
  getSummaryTotalsByNozzle: async (params: SummaryTotalsParams): Promise<Record<string, NozzleTotals>> => {
    const raw = await invoke('get_summary_totals_by_nozzle', {
      start_date: withMillis(params.start_date),
      end_date: withMillis(params.end_date),
    });
    const out: Record<string, NozzleTotals> = {};
    for (const r of Object.values(raw ?? {})) {
      if (!r?.nozzle_id) continue;
      out[r.nozzle_id] = { nozzle_id: r.nozzle_id, fo_volume: num(r.fo_volume), fo_amount: num(r.fo_amount), oi_volume: num(r.oi_volume), oi_amount: num(r.oi_amount) };
    }
    return out;
  },
};
