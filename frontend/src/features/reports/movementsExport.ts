// The documents report's files: PDF, Word and a three-sheet workbook of the period's orders, and
// the printed page; every text from the orders is escaped where it meets markup.
import type { OrderEntity } from '@/api/records';
import { translate as t } from '@/i18n';
import { escapeHtml } from '@/lib/html';
import { formatDateTime, formatListDate } from '@/lib/format';
import { numberOf, money2 } from '@/features/reports/reportFormat';
import type { ExportColumn } from '@/lib/export';

const FILE_TYPES = ['Sale', 'Income', 'Outcome', 'Returns', 'SaleDispenser', 'WriteOff'];

/** The type's name in the files ("Продажа", "Поступление"...); others as they come. */
export const fileTypeName = (type: string): string => (FILE_TYPES.includes(type) ? t(`movements.file_type.${type}`) : type);

export const orderDiscount = (o: OrderEntity): number => o.items.reduce((s, i) => s + numberOf(i.discount), 0);

export interface DocumentTotals {
  count: number;
  sum: number;
  discount: number;
  tax: number;
  withTax: number;
}

export const noDocuments = (): DocumentTotals => ({ count: 0, sum: 0, discount: 0, tax: 0, withTax: 0 });

/** Adds documents to running totals, in their order (the totals of pages added one after another
 *  are those of all their documents at once). */
export function addDocuments(x: DocumentTotals, docs: readonly DocumentRecord[]): DocumentTotals {
  for (const d of docs) {
    x.count += 1;
    x.sum += d.summ;
    x.discount += d.discount;
    x.tax += d.tax;
    x.withTax += d.total;
  }
  return x;
}

export function documentTotals(docs: readonly DocumentRecord[]): DocumentTotals {
  return addDocuments(noDocuments(), docs);
}

/** The summary block's label and value pairs. */
export function summaryPairs(x: DocumentTotals, money: (v: number) => string): [string, string][] {
  const sum = t('currency.sum');
  return [
    [t('movements.total_documents'), String(x.count)],
    [t('movements.total_sum'), `${money(x.sum)} ${sum}`],
    [t('movements.total_discount'), `${money(x.discount)} ${sum}`],
    [t('movements.total_tax'), `${money(x.tax)} ${sum}`],
    [t('movements.total_with_tax'), `${money(x.withTax)} ${sum}`],
  ];
}

/** One document row of the files: ID, type, date, client, sum, tax, total. */
export function documentCells(d: DocumentRecord, money: (v: number) => string): string[] {
  return [d.id || '-', d.type, d.date, d.client || '-', money(d.summ), money(d.tax), money(d.total)];
}

export function documentHead(): string[] {
  return ['ID', t('movements.type'), t('movements.date'), t('movements.client'), t('movements.sum'), t('movements.tax'), t('movements.all_total')];
}

/** One document of the "Документы" sheet. */
export interface DocumentRecord {
  id: string;
  type: string;
  date: string;
  client: string;
  summ: number;
  discount: number;
  tax: number;
  total: number;
}

export function documentRecords(orders: readonly OrderEntity[]): DocumentRecord[] {
  return orders.map((o) => ({
    id: o.id ?? '',
    type: fileTypeName(o.order_type),
    date: formatListDate(o.d_move ?? o.d_created),
    client: o.client?.name ?? '',
    summ: numberOf(o.summ),
    discount: orderDiscount(o),
    tax: numberOf(o.tax),
    // The order's sum holds its lines' taxes already: it is the order's whole money.
    total: numberOf(o.summ),
  }));
}

export function documentColumns(): ExportColumn<DocumentRecord>[] {
  const m = (key: keyof DocumentRecord, header: string): ExportColumn<DocumentRecord> => ({ key, header, dataType: 'currency', align: 'right' });
  return [
    { key: 'id', header: 'ID', width: 38 },
    { key: 'type', header: t('movements.order_type'), width: 20 },
    { key: 'date', header: t('movements.date'), width: 18 },
    { key: 'client', header: t('movements.client'), width: 25 },
    m('summ', t('movements.sum')),
    m('discount', t('movements.discount')),
    m('tax', t('movements.tax')),
    m('total', t('movements.all_total')),
  ];
}

/** One order line of the "Позиции" sheet. */
export interface LineRecord {
  date: string;
  type: string;
  order: string;
  client: string;
  category: string;
  product: string;
  unit: string;
  count: number;
  price: number;
  discount: number;
  cost: number;
}

export function lineRecords(orders: readonly OrderEntity[]): LineRecord[] {
  const rows: LineRecord[] = [];
  for (const o of orders) {
    for (const i of o.items) {
      const fuel = Boolean(i.fueling_order);
      rows.push({
        date: formatListDate(o.d_move ?? o.d_created),
        type: fileTypeName(o.order_type),
        order: o.id ?? '',
        client: o.client?.name ?? '',
        category: fuel ? t('movements.file_type.SaleDispenser') : i.product?.group?.name || '-',
        product: i.product?.name ?? i.fueling_order?.title ?? '',
        unit: fuel ? 'л' : (i.product?.unit?.short_name ?? ''),
        count: numberOf(i.count),
        price: numberOf(i.price),
        discount: numberOf(i.discount),
        cost: numberOf(i.cost),
      });
    }
  }
  return rows;
}

export function lineRecordColumns(): ExportColumn<LineRecord>[] {
  const n = (key: keyof LineRecord, header: string, dataType: 'number' | 'currency'): ExportColumn<LineRecord> => ({ key, header, dataType, align: 'right' });
  return [
    { key: 'date', header: t('movements.date'), width: 18 },
    { key: 'type', header: t('movements.type'), width: 18 },
    { key: 'order', header: t('movements.number'), width: 38 },
    { key: 'client', header: t('movements.client'), width: 25 },
    { key: 'category', header: t('movements.category'), width: 20 },
    { key: 'product', header: t('movements.product'), width: 30 },
    { key: 'unit', header: t('movements.unit'), width: 8 },
    n('count', t('movements.qty'), 'number'),
    n('price', t('movements.price'), 'currency'),
    n('discount', t('movements.discount'), 'currency'),
    n('cost', t('movements.sum'), 'currency'),
  ];
}

/** The printed page's body. */
export function documentsPrintHtml(orders: readonly OrderEntity[], periodLine: string, now = new Date()): string {
  const x = documentTotals(documentRecords(orders));
  const sum = escapeHtml(t('currency.sum'));
  const pairs = summaryPairs(x, money2)
    .map(([label, value]) => `<div class="metadata-item"><span class="label">${escapeHtml(label)}:</span> ${escapeHtml(value)}</div>`)
    .join('');
  const body = orders
    .map((o) => {
      const cells = [o.id ?? '-', fileTypeName(o.order_type), o.d_move ? formatDateTime(o.d_move) : '-', o.client?.name || '-'];
      const money = [numberOf(o.summ), numberOf(o.tax), numberOf(o.summ)];
      return `<tr>${cells.map((c) => `<td>${escapeHtml(c)}</td>`).join('')}${money.map((m) => `<td class="num">${escapeHtml(money2(m))}</td>`).join('')}</tr>`;
    })
    .join('\n');
  return `<p>${escapeHtml(periodLine)}</p>
<p>${escapeHtml(t('summary.generated'))}: ${escapeHtml(formatDateTime(now))}</p>
<div class="section"><h3>${escapeHtml(t('movements.summary'))}</h3>${pairs}</div>
<table><thead><tr>${documentHead()
    .map((h) => `<th>${escapeHtml(h)}</th>`)
    .join('')}</tr></thead><tbody>${body}</tbody>
<tfoot><tr class="total"><td colspan="4">${escapeHtml(t('report.total'))}:</td><td class="num">${escapeHtml(money2(x.sum))} ${sum}</td><td class="num">${escapeHtml(money2(x.tax))} ${sum}</td><td class="num">${escapeHtml(money2(x.withTax))} ${sum}</td></tr></tfoot></table>`;
}
