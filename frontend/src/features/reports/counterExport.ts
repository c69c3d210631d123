// The counters export and printed page: the rows of the files (the nozzles, one total per tank,
// and the grand total) with their columns, and the printed tanks and nozzles.
import { translate } from '@/i18n';
import { escapeHtml } from '@/lib/html';
import { printData, type ExportColumn } from '@/lib/export';
import { byTank, summarise, type CounterRow, type TankSummary } from '@/features/reports/counterModel';
import { amount, dbLitres, litres } from '@/features/reports/counterCells';
import { formatFixed } from '@/lib/format';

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

/** The columns of the files. */
export function counterColumns(): ExportColumn<ExportRow>[] {
  const t = translate;
  return [
    { key: 'dispenser', header: t('fuel_movements.dispenser') },
    { key: 'address', header: t('fuel_movements.hose_address'), align: 'center' },
    { key: 'tank', header: t('fuel_movements.tank') },
    { key: 'shiftVolume', header: t('fuel_movements.shift_volume_l'), dataType: 'number', align: 'right' },
    { key: 'shiftAmount', header: t('fuel_movements.shift_amount'), dataType: 'currency', align: 'right' },
    { key: 'totalVolume', header: t('fuel_movements.total_volume'), dataType: 'number', align: 'right' },
    { key: 'totalAmount', header: t('fuel_movements.total_amount'), dataType: 'currency', align: 'right' },
    { key: 'fo_volume', header: t('fuel_movements.db_volume'), dataType: 'number', align: 'right', formatter: (v) => formatFixed(v, 2) },
    { key: 'fo_amount', header: t('fuel_movements.db_amount'), dataType: 'currency', align: 'right' },
    { key: 'diff', header: t('fuel_movements.diff_l'), dataType: 'number', align: 'right', formatter: (v) => (v === null || v === undefined ? '' : formatFixed(v, 2)) },
    { key: 'status', header: t('fuel_movements.status') },
  ];
}

/** Prints the tanks' totals and then the nozzles shown. */
export async function printCounters(shown: CounterRow[], tanks: TankSummary[]): Promise<void> {
  const t = translate;
  const cells = (s: CounterFigures) =>
    [litres(s.shiftVolume), amount(s.shiftAmount), litres(s.totalVolume), amount(s.totalAmount), dbLitres(s.fo_volume), amount(s.fo_amount)].map((c) => `<td class="num">${escapeHtml(c)}</td>`).join('');
  const all = summarise('', shown);
  const pre = `<div class="section"><h3>${escapeHtml(t('fuel_movements.tank_summary'))}</h3><table><thead><tr>${[
    'fuel_movements.tank', 'fuel_movements.nozzles', 'fuel_movements.shift_volume_l', 'fuel_movements.shift_amount', 'fuel_movements.total_volume',
    'fuel_movements.total_amount', 'fuel_movements.db_volume', 'fuel_movements.db_amount',
  ]
    .map((k) => `<th>${escapeHtml(t(k))}</th>`)
    .join('')}</tr></thead><tbody>${tanks
    .map((s) => `<tr><td>${escapeHtml(s.tankName)}</td><td class="num">${s.rows.length}</td>${cells(s)}</tr>`)
    .join('')}<tr class="total"><td>${escapeHtml(t('report.total'))}</td><td class="num">${shown.length}</td>${cells(all)}</tr></tbody></table></div><h3>${escapeHtml(
    t('fuel_movements.nozzle_table'),
  )}</h3>`;
  await printData(shown, {
    filename: 'fuel_movements',
    title: t('menu.report.fuel_movements'),
    orientation: 'landscape',
    preTableHTML: pre,
    columns: [
      { key: 'dispenserName', header: t('fuel_movements.dispenser') },
      { key: 'address', header: t('fuel_movements.hose') },
      { key: 'tankName', header: t('fuel_movements.tank') },
      { key: 'shiftVolume', header: t('fuel_movements.shift_volume_l'), align: 'right', formatter: (v) => litres(v as number | null) },
      { key: 'shiftAmount', header: t('fuel_movements.shift_amount'), align: 'right', formatter: (v) => amount(v as number | null) },
      { key: 'fo_volume', header: t('fuel_movements.db_volume'), align: 'right', formatter: (v) => dbLitres(Number(v)) },
      { key: 'fo_amount', header: t('fuel_movements.db_amount'), align: 'right', formatter: (v) => amount(Number(v)) },
    ],
  });
}
