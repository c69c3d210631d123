// The product balance table's cells and rows, its views and groupings, and the columns of its
// exports (the products, and the order lines of the workbook's second sheet).
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { OrderItemDetailRow, ProductMovementRow } from '@/api/records';
import type { ExportColumn } from '@/lib/export';
import { translate } from '@/i18n';
import { plainText } from '@/lib/text';
import type { Totals } from '@/features/reports/productReportModel';
import { money, qty2 } from '@/features/reports/reportFormat';

export type View = 'qty' | 'sum' | 'both';
export type Grouping = 'products' | 'sections' | 'categories';

const PAIRS = [
  { kind: 'income', qty: 'incomeQty', sum: 'incomeSum', sign: '+', tone: 'kv-tone-green' },
  { kind: 'sale', qty: 'saleQty', sum: 'saleSum', sign: '−', tone: 'kv-tone-red' },
  { kind: 'returns', qty: 'returnsQty', sum: 'returnsSum', sign: '+', tone: 'kv-tone-blue' },
  { kind: 'outcome', qty: 'outcomeQty', sum: 'outcomeSum', sign: '−', tone: 'kv-tone-amber' },
  { kind: 'writeoff', qty: 'writeoffQty', sum: 'writeoffSum', sign: '−', tone: '' },
] as const;

export const dash = (v: number, text: string) => (v === 0 ? '—' : text);

export function Change({ v }: { v: number }) {
  if (v > 0) return <span className="kv-tone-green">↑ +{qty2(v)}</span>;
  if (v < 0) return <span className="kv-tone-red">↓ {qty2(v)}</span>;
  return <span>0.00</span>;
}

/** The cells of a row or a total, by view. */
export function FigureCells({ r, view }: { r: Totals | ProductMovementRow; view: View }) {
  const cells: ReactNode[] = [];
  for (const p of PAIRS) {
    const q = Number(r[p.qty]);
    const s = Number(r[p.sum]);
    if (view !== 'sum') cells.push(<td key={p.qty} className={`kv-num ${p.tone}`}>{dash(q, `${q > 0 ? p.sign : ''}${qty2(q)}`)}</td>);
    if (view !== 'qty') cells.push(<td key={p.sum} className={`kv-num ${p.tone}`}>{dash(s, money(s))}</td>);
    if (p.kind === 'sale') cells.push(<td key="discount" className="kv-num kv-tone-amber">{dash(Number(r.saleDiscount), money(r.saleDiscount))}</td>);
  }
  return <>{cells}</>;
}

export function HeadCells({ view }: { view: View }) {
  const { t } = useTranslation();
  const cells: ReactNode[] = [];
  for (const p of PAIRS) {
    if (view !== 'sum') cells.push(<th key={p.qty}>{t(`product_movement.col.${p.qty}`)}</th>);
    if (view !== 'qty') cells.push(<th key={p.sum}>{t(`product_movement.col.${p.sum}`)}</th>);
    if (p.kind === 'sale') cells.push(<th key="discount">{t('product_movement.col.saleDiscount')}</th>);
  }
  return <>{cells}</>;
}

export function TotalRow({ label, totals, view, testId }: { label: string; totals: Totals; view: View; testId?: string }) {
  return (
    <tr className="kv-total-row" data-testid={testId}>
      <td>{label}</td>
      <td />
      <td className="kv-num">{qty2(totals.startBalance)}</td>
      <FigureCells r={totals} view={view} />
      <td className="kv-num">{qty2(totals.endBalance)}</td>
      <td className="kv-num">
        <Change v={totals.diff} />
      </td>
    </tr>
  );
}
const QTY_COLUMNS = ['startBalance', 'incomeQty', 'saleQty', 'returnsQty', 'outcomeQty', 'writeoffQty', 'endBalance', 'diff'];
export const num = (v: unknown) => Number(v) || 0;

export function productColumns(t: (k: string) => string): ExportColumn<ProductMovementRow>[] {
  const col = (key: string, header: string): ExportColumn<ProductMovementRow> => ({
    key,
    header,
    dataType: QTY_COLUMNS.includes(key) ? 'number' : 'currency',
    align: 'right',
  });
  return [
    { key: 'groupName', header: t('product_movement.category') },
    { key: 'productName', header: t('product_movement.col.name') },
    { key: 'unitName', header: t('product_movement.col.unit'), width: 6 },
    col('startBalance', t('product_movement.col.startBalance')),
    col('incomeQty', t('product_movement.x.incomeQty')),
    col('incomeSum', t('product_movement.col.incomeSum')),
    col('saleQty', t('product_movement.x.saleQty')),
    col('saleSum', t('product_movement.col.saleSum')),
    col('saleDiscount', t('product_movement.col.saleDiscount')),
    col('returnsQty', t('product_movement.x.returnsQty')),
    col('returnsSum', t('product_movement.col.returnsSum')),
    col('outcomeQty', t('product_movement.x.outcomeQty')),
    col('outcomeSum', t('product_movement.col.outcomeSum')),
    col('writeoffQty', t('product_movement.x.writeoffQty')),
    col('writeoffSum', t('product_movement.col.writeoffSum')),
    col('endBalance', t('product_movement.col.endBalance')),
    col('diff', t('product_movement.col.diff')),
  ];
}

const ORDER_TYPE_CAPTION = (type: string) => {
  const key = `order.type.${type.toLowerCase()}`;
  const text = translate(key);
  return text === key ? type : text;
};

export function detailColumns(t: (k: string) => string): ExportColumn<OrderItemDetailRow>[] {
  return [
    { key: 'd_move', header: t('movements.move_time'), dataType: 'datetime' },
    { key: 'order_type', header: t('movements.type'), formatter: (v) => ORDER_TYPE_CAPTION(plainText(v)) },
    { key: 'order_id', header: 'ID', width: 38 },
    { key: 'group_name', header: t('product_movement.category') },
    { key: 'product_name', header: t('movements.name') },
    { key: 'unit_name', header: t('movements.unit'), width: 6 },
    { key: 'count', header: t('movements.qty'), dataType: 'number' },
    { key: 'price', header: t('movements.price'), dataType: 'currency' },
    { key: 'discount', header: t('movements.discount'), dataType: 'currency' },
    { key: 'cost', header: t('movements.sum'), dataType: 'currency' },
    { key: 'client_name', header: t('movements.client_name') },
    { key: 'shift_open', header: t('product_movement.shift_open'), dataType: 'datetime' },
    { key: 'shift_user_name', header: t('product_movement.user') },
    { key: 'comment', header: t('product_movement.comment') },
  ];
}

export interface CategoryRow {
  name: string;
  count: number;
  incomeSum: number;
  saleSum: number;
  saleDiscount: number;
  returnsSum: number;
  outcomeSum: number;
  writeoffSum: number;
}
