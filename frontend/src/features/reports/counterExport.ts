// The rows of the counters export: the nozzles, one total per tank, and the grand total.
import { translate } from '@/i18n';
import { byTank, summarise, type CounterRow, type TankSummary } from '@/features/reports/counterModel';

/** Rows of the export: the nozzles, one total per tank, and the grand total. */
export type CounterFigures = Pick<TankSummary, 'shiftVolume' | 'shiftAmount' | 'totalVolume' | 'totalAmount' | 'fo_volume' | 'fo_amount'>;
export interface ExportRow extends CounterFigures {
  dispenser: string;
  address: string | number;
  tank: string;
  diff: number | null;
  status: string;
}

export function exportRows(rows: CounterRow[]): ExportRow[] {
  const lit = (v: number | null) => (v === null ? null : v / 100);
  const out: ExportRow[] = rows.map((r) => ({
    dispenser: r.dispenserName,
    address: r.address,
    tank: r.tankName,
    shiftVolume: lit(r.shiftVolume),
    shiftAmount: r.shiftAmount,
    totalVolume: lit(r.totalVolume),
    totalAmount: r.totalAmount,
    fo_volume: r.fo_volume,
    fo_amount: r.fo_amount,
    diff: r.volumeDiff,
    status: r.status === 'online' ? 'Online' : 'Offline',
  }));
  const total = (label: string, s: TankSummary, nozzles: number): ExportRow => ({
    dispenser: label,
    address: nozzles,
    tank: '',
    shiftVolume: lit(s.shiftVolume),
    shiftAmount: s.shiftAmount,
    totalVolume: lit(s.totalVolume),
    totalAmount: s.totalAmount,
    fo_volume: s.fo_volume,
    fo_amount: s.fo_amount,
    diff: s.shiftVolume === null ? null : s.shiftVolume / 100 - s.fo_volume,
    status: '',
  });
  for (const s of byTank(rows)) out.push(total(`${translate('report.total')}: ${s.tankName}`, s, s.rows.length));
  out.push(total(translate('fuel_movements.grand_total'), summarise('', rows), rows.filter((r) => r.status === 'online').length));
  return out;
}
