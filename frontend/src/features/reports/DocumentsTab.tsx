// The documents tab of the documents report: a page of orders with their sums, sortable by its
// columns, each posted one with its receipt.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { OrderColumn, ProductEntity } from '@/api/records';
import { Pagination } from '@/components/Pagination';
import { formatListDate } from '@/lib/format';
import { ExportProgressBar, type useExportRun } from '@/features/reports/ui/useExportRun';
import { useMovementStore } from '@/features/reports/movementStore';
import { useOrderView } from '@/features/reports/useLines';
import { orderDiscount } from '@/features/reports/movementsExport';
import { byProduct, docTypeLabel, type Filters } from '@/features/reports/movementsFilters';
import { isOutgoing, money, numberOf, orderNo } from '@/features/reports/reportFormat';

const SORTS: [string, OrderColumn][] = [
  ['movements.number', 'Id'],
  ['movements.client', 'DCreated'],
  ['movements.created', 'DCreated'],
  ['movements.moved', 'DMove'],
  ['movements.sum', 'Summ'],
  ['movements.tax', 'Tax'],
];

export function DocumentsTab({ filters, products, exporting, periodLine }: { filters: Filters; products: ProductEntity[]; exporting: ReturnType<typeof useExportRun>; periodLine: string }) {
  const { t } = useTranslation();
  const { items, count, query, load, loading } = useMovementStore();
  const view = useOrderView();
  const [sortKey, setSortKey] = useState<string | null>(null);
  const shown = useMemo(() => byProduct(items, filters, products), [items, filters, products]);
  const pageCount = Math.max(1, Math.ceil(count / query.rows));
  const sortBy = (key: string, field: OrderColumn) => {
    const order = sortKey === key && query.sortOrder === 'Asc' ? 'Desc' : 'Asc';
    setSortKey(key);
    void load({ sortField: field, sortOrder: order, page: 1 });
  };
  return (
    <section data-testid="documents-tab">
      <ExportProgressBar run={exporting} />
      <p className="kv-muted">{periodLine}</p>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table" data-testid="documents-table">
          <thead>
            <tr>
              {(['movements.number', 'movements.type', 'movements.client', 'movements.created', 'movements.moved', 'movements.sum', 'movements.discount', 'movements.tax', 'movements.lines'] as const).map((k) => {
                const field = SORTS.find(([key]) => key === k)?.[1];
                return (
                  <th key={k}>
                    {field ? (
                      <button type="button" className="kv-report-sort" onClick={() => sortBy(k, field)}>
                        {t(k)}
                        {sortKey === k ? (query.sortOrder === 'Asc' ? ' ▲' : ' ▼') : ''}
                      </button>
                    ) : (
                      t(k)
                    )}
                  </th>
                );
              })}
              <th />
            </tr>
          </thead>
          <tbody>
            {shown.map((o) => {
              const out = isOutgoing(o.order_type);
              const discount = orderDiscount(o);
              return (
                <tr key={o.id}>
                  <td>{orderNo(o.id)}</td>
                  <td>
                    <span className="kv-badge">{docTypeLabel(t, o.order_type)}</span>
                  </td>
                  <td>
                    {o.client ? (
                      <>
                        <div>{o.client.name}</div>
                        {o.client.name_short && <small className="kv-muted">{o.client.name_short}</small>}
                      </>
                    ) : (
                      t('order.no_client')
                    )}
                  </td>
                  <td>{formatListDate(o.d_created)}</td>
                  <td>{formatListDate(o.d_move)}</td>
                  <td className={`kv-num ${out ? 'kv-negative' : 'kv-positive-green'}`} title={out ? 'Outgoing' : 'Incoming'}>
                    {out ? '↓ −' : '↑ '}
                    {money(Math.abs(numberOf(o.summ)))}
                  </td>
                  <td className="kv-num">{discount === 0 ? '—' : money(discount)}</td>
                  <td className="kv-num">
                    {money(numberOf(o.tax))} {t('currency.sum')}
                  </td>
                  <td className="kv-num" title={t('movements.items_count', { count: o.items.length })}>
                    {o.items.length}
                  </td>
                  <td>{o.d_move && o.id && <Button type="button" size="small" text icon="pi pi-print" label={t('order.print_cheque')} onClick={() => void view.open(o.id ?? '')} />}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {shown.length === 0 && !loading && <p className="kv-muted">{t('message.no_data')}</p>}
      <Pagination
        pageIndex={query.page - 1}
        pageCount={pageCount}
        totalCount={count}
        canPreviousPage={query.page > 1}
        canNextPage={query.page < pageCount}
        onPreviousPage={() => void load({ page: query.page - 1 })}
        onNextPage={() => void load({ page: query.page + 1 })}
        onGoToPage={(i) => void load({ page: i + 1 })}
        pageSize={query.rows}
        onPageSizeChange={(rows) => void load({ rows, page: 1 })}
      />
      {view.dialog}
    </section>
  );
}
