// A product's movement history over the report's period, in a side panel.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Sidebar } from 'primereact/sidebar';
import '@/kit-theme/kit-overlay.css';
import type { ProductHistoryRow, ProductMovementRow } from '@/api/records';
import { useProductBalanceStore } from '@/features/reports/store';
import { formatListDate } from '@/lib/format';
import type { Period } from '@/features/reports/period/periodModel';
import { money, qty2 } from '@/features/reports/reportFormat';

export function History({ row, period, onClose }: { row: ProductMovementRow; period: Period | null; onClose: () => void }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<ProductHistoryRow[] | null>(null);
  useEffect(() => {
    if (!period) return;
    let live = true;
    useProductBalanceStore.getState()
      .getProductHistory({ productId: row.productId, dateFrom: period.from, dateTo: period.to })
      .then((r) => live && setRows(r ?? []))
      .catch((e: unknown) => {
        console.error('[Reports] product history', e);
        if (live) setRows([]);
      });
    return () => {
      live = false;
    };
  }, [row.productId, period]);
  const type = (o: string) => (['Income', 'Sale', 'SaleDispenser', 'Returns', 'Outcome', 'WriteOff'].includes(o) ? t(`product_movement.history_type.${o}`) : o);
  const sum = (f: (h: ProductHistoryRow) => number) => (rows ?? []).reduce((s, h) => s + Number(f(h) || 0), 0);
  return (
    <Sidebar visible position="right" onHide={onClose} className="kv-lines-panel">
      <div data-testid="product-history">
        <h2>{row.productName}</h2>
        <p className="kv-muted">
          {formatListDate(period?.from)} — {formatListDate(period?.to)}
        </p>
        {rows === null ? (
          <p className="kv-muted">{t('loading')}</p>
        ) : rows.length === 0 ? (
          <p className="kv-muted">{t('product_movement.no_operations')}</p>
        ) : (
          <>
            <p className="kv-badges">
              <span className="kv-badge">{t('product_movement.col.startBalance')}: {qty2(row.startBalance)}</span>
              <span className="kv-badge">{t('product_movement.col.incomeQty')}: {qty2(row.incomeQty)}</span>
              <span className="kv-badge">{t('product_movement.col.saleQty')}: {qty2(row.saleQty)}</span>
              {row.saleDiscount > 0 && <span className="kv-badge">{t('product_movement.col.saleDiscount')}: {money(row.saleDiscount)}</span>}
              <span className="kv-badge">{t('product_movement.col.endBalance')}: {qty2(row.endBalance)}</span>
            </p>
            <div className="kv-table-scroll">
              <table className="kv-table kv-report-table">
                <thead>
                  <tr>
                    {['date', 'type', 'qty', 'price', 'discount', 'sum', 'client'].map((k) => (
                      <th key={k}>{t(`product_movement.history.${k}`)}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.map((h, i) => (
                    <tr key={`${h.orderId}-${i}`}>
                      <td>{formatListDate(h.dMove)}</td>
                      <td>{type(h.orderType)}</td>
                      <td className="kv-num">{qty2(h.quantity)}</td>
                      <td className="kv-num">{money(h.price)}</td>
                      <td className="kv-num">{h.discount === 0 ? '—' : money(h.discount)}</td>
                      <td className="kv-num">
                        <strong>{money(h.cost)}</strong>
                      </td>
                      <td title={h.clientName ?? undefined} className="kv-ellipsis">
                        {h.clientName || '—'}
                      </td>
                    </tr>
                  ))}
                </tbody>
                <tfoot>
                  <tr>
                    <td colSpan={2}>
                      {t('report.total')} ({rows.length})
                    </td>
                    <td className="kv-num">{qty2(sum((h) => h.quantity))}</td>
                    <td />
                    <td className="kv-num">{money(sum((h) => h.discount))}</td>
                    <td className="kv-num">{money(sum((h) => h.cost))}</td>
                    <td />
                  </tr>
                </tfoot>
              </table>
            </div>
          </>
        )}
      </div>
    </Sidebar>
  );
}
