// The columns and sort fields of the order list.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { OrderEntity } from '@/api/records';
import type { Column } from '@/components/EntityTable';
import { formatListDate } from '@/lib/format';
import { isOutgoing, isRecoveredPour } from '@/features/orders/orderModel';
import { moneyUz } from '@/features/orders/orderTexts';
import { statusKey } from '@/features/orders/OrderSummary';

export const SORT_FIELDS = [
  { value: 'Id', label: 'order.id' },
  { value: 'OrderType', label: 'order.order_type' },
  { value: 'DCreated', label: 'order.d_created' },
  { value: 'DMove', label: 'order.d_move' },
  { value: 'Summ', label: 'order.summ' },
];
export const COLUMN_SORT: Record<string, string> = { id: 'Id', order_type: 'OrderType', client: 'DCreated', d_created: 'DCreated', d_move: 'DMove', summ: 'Summ' };

export function useOrderColumns(): Column<OrderEntity>[] {
  const { t } = useTranslation();
  return useMemo(
    () => [
      { key: 'id', header: t('order.id'), accessor: (o) => (o.id ?? '').slice(-8) },
      {
        key: 'order_type',
        header: t('order.order_type'),
        accessor: 'order_type',
        render: (o) => (
          <span>
            {t(`order.type_caption.${o.order_type.toLowerCase()}`)}{' '}
            {isRecoveredPour(o) ? (
              <span className="kv-badge kv-order-recovered" title={o.comment ?? ''} data-testid="order-recovered-pour">
                {t('order.recovered_pour')}
              </span>
            ) : o.comment ? (
              <i className="pi pi-comment" title={o.comment} />
            ) : null}
          </span>
        ),
      },
      {
        key: 'client',
        header: t('order.client'),
        accessor: (o) => o.client?.name ?? '',
        render: (o) =>
          o.client ? (
            <span title={o.client.contact ?? ''}>
              {o.client.name} <small className="kv-muted">{o.client.name_short}</small>
            </span>
          ) : (
            <span className="kv-muted">{t('order.no_client')}</span>
          ),
      },
      { key: 'd_created', header: t('order.d_created'), accessor: 'd_created', render: (o) => formatListDate(o.d_created) },
      { key: 'd_move', header: t('order.d_move'), accessor: 'd_move', render: (o) => (o.d_move ? formatListDate(o.d_move) : '—') },
      {
        key: 'summ',
        header: t('order.summ'),
        accessor: 'summ',
        align: 'right',
        render: (o) =>
          isOutgoing(o.order_type) ? (
            <span className="kv-outgoing" title="Outgoing">
              ↓ {moneyUz(Math.abs(Number(o.summ)))}
            </span>
          ) : (
            <span className="kv-incoming" title="Incoming">
              ↑ {moneyUz(Math.abs(Number(o.summ)))}
            </span>
          ),
      },
      { key: 'tax', header: t('order.tax'), accessor: 'tax', sortable: false, align: 'right', render: (o) => moneyUz(o.tax) },
      { key: 'lines', header: t('order.lines'), accessor: (o) => o.items.length, sortable: false, align: 'right' },
      { key: 'status', header: t('order.status'), accessor: (o) => statusKey(o), sortable: false, render: (o) => <span className="kv-badge">{t(statusKey(o))}</span> },
    ],
    [t],
  );
}
