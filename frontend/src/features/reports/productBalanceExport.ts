// The product balance report's files and printed page: the categories' sums or the products (the
// workbook with a second sheet of the period's order lines), and the printed products.
import type { OrderItemDetailRow, ProductMovementReport, ProductMovementRow } from '@/api/records';
import { translate as t } from '@/i18n';
import { exportData, printData, saveExport, exportFileName, type ExportColumn, type ExportFormat, type ExportProgress } from '@/lib/export';
import { useProductBalanceStore } from '@/features/reports/store';
import { money, qty2 } from '@/features/reports/reportFormat';
import { productColumns, detailColumns, type Grouping, type CategoryRow } from '@/features/reports/ProductBalanceCells';

export interface ProductBalanceFile {
  report: ProductMovementReport | null;
  grouping: Grouping;
  shown: ProductMovementRow[];
  categoryRows: CategoryRow[];
  periodLine: string;
  onProgress: (p: ExportProgress) => void;
}

/** Writes the file of the shown rows in `format`. */
export async function exportProductBalance(format: ExportFormat, { report, grouping, shown, categoryRows, periodLine, onProgress }: ProductBalanceFile) {
  const meta = { [t('report.period')]: periodLine };
  if (grouping === 'categories') {
    const money = (key: keyof CategoryRow, header: string): ExportColumn<CategoryRow> => ({ key, header, dataType: 'currency', align: 'right' });
    return exportData(
      categoryRows,
      {
        filename: 'category_report',
        title: t('product_movement.grouping_categories'),
        orientation: 'landscape',
        columns: [
          { key: 'name', header: t('product_movement.category') },
          { key: 'count', header: t('product_movement.positions'), dataType: 'integer', align: 'right' },
          money('incomeSum', t('product_movement.col.incomeSum')),
          money('saleSum', t('product_movement.col.saleSum')),
          money('saleDiscount', t('product_movement.col.saleDiscount')),
          money('returnsSum', t('product_movement.col.returnsSum')),
          money('outcomeSum', t('product_movement.col.outcomeSum')),
          money('writeoffSum', t('product_movement.col.writeoffSum')),
        ],
        metadata: { ...meta, [t('product_movement.category')]: categoryRows.length },
      },
      format,
      { onProgress },
    );
  }
  const d = { filename: 'product_movement', title: t('product_movement.title'), orientation: 'landscape' as const, columns: productColumns(t), metadata: { ...meta, [t('product_movement.products')]: shown.length } };
  if ((format === 'xlsx' || format === 'xls') && report) {
    const detail = await useProductBalanceStore.getState().getOrderItemsDetail({ date_from: report.dateFrom, date_to: report.dateTo }).catch((e: unknown) => {
      console.error('[Reports] order lines', e);
      return [] as OrderItemDetailRow[];
    });
    const xl = await import('@/lib/export/xlsx');
    const wb = xl.newWorkbook();
    await xl.addTableSheet(wb, t('product_movement.title'), shown, d.columns, (done, total) => onProgress({ step: 'rows', done, total }));
    await xl.addTableSheet(wb, t('product_movement.detail_sheet'), detail ?? [], detailColumns(t));
    return saveExport(await xl.workbookBytes(wb), exportFileName('product_movement', 'xlsx'), 'xlsx');
  }
  return exportData(shown, d, format, { onProgress });
}

/** Prints the shown products with their quantities and sums. */
export async function printProductBalance(shown: ProductMovementRow[], periodLine: string): Promise<void> {
  const q = (key: string): ExportColumn<ProductMovementRow> => ({ key, header: t(`product_movement.col.${key}`), align: 'right', formatter: (v) => qty2(v) });
  const s = (key: string): ExportColumn<ProductMovementRow> => ({ key, header: t(`product_movement.col.${key}`), align: 'right', formatter: (v) => money(v) });
  await printData(shown, {
    filename: 'product_movement',
    title: t('product_movement.title'),
    orientation: 'landscape',
    metadata: { [t('report.period')]: periodLine },
    columns: [
      { key: 'productName', header: t('product_movement.col.name') },
      { key: 'unitName', header: t('product_movement.col.unit') },
      q('startBalance'),
      q('incomeQty'),
      s('incomeSum'),
      q('saleQty'),
      s('saleSum'),
      s('saleDiscount'),
      q('returnsQty'),
      s('returnsSum'),
      q('outcomeQty'),
      s('outcomeSum'),
      q('writeoffQty'),
      s('writeoffSum'),
      q('endBalance'),
    ],
  });
}
