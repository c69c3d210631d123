// The order page: every order, paged by the core, with filters, sorting, deletion, the receipt
// and summary views, and the creation of goods receipts, supplier returns and write-offs, which
// are edited in the warehouse sheet.
import { Component, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { MenuItem } from 'primereact/menuitem';
import '@/kit-theme/kit-overlay.css';
import type { ClientEntity, OrderEntity, OrderFilter, OrderType, ShiftEntity } from '@/api/records';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable, type Column } from '@/components/EntityTable';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { formatListDate } from '@/lib/format';
import type { PagedQuery } from '@/stores/pagedStore';
import { useUserStore } from '@/stores/userStore';
import { ClientSelect, useClients } from '@/features/orders/ClientChoice';
import { shiftApi } from '@/features/shifts/shiftApi';
import { EMPTY_ORDER_FILTER, useOrderStore } from '@/features/orders/orderStore';
import { OrderChips, useSelectionWithin } from '@/features/orders/ActiveOrdersSheet';
import { OrderPanel } from '@/features/orders/OrderPanel';
import { ReceiptDialog } from '@/features/orders/ReceiptDialog';
import { WAREHOUSE_SHEET_TYPES, chequeNumber, isOutgoing, paidSum, settlement, subtotal } from '@/features/orders/orderModel';
import { moneyUz, orderTypeLabel, paymentTypeLabel } from '@/features/orders/orderTexts';
import { orderFilterOf, type OrderFilterForm } from '@/features/orders/orderFilters';
import { EvReceiptBlock } from '@/features/orders/EvReceiptBlock';
import '@/features/orders/orders.css';

function failureOf(e: unknown, fallback = 'error.unknown_error'): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback;
}

class OrderPageBoundary extends Component<{ children: ReactNode; texts: { title: string; fallback: string; retry: string } }, { error: Error | null }> {
  override state = { error: null as Error | null };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="kv-screen" role="alert">
        <h2>{this.props.texts.title}</h2>
        <p>{error.message || this.props.texts.fallback}</p>
        <Button type="button" label={this.props.texts.retry} onClick={() => window.location.reload()} />
      </div>
    );
  }
}

const SORT_FIELDS = [
  { value: 'Id', label: 'order.id' },
  { value: 'OrderType', label: 'order.order_type' },
  { value: 'DCreated', label: 'order.d_created' },
  { value: 'DMove', label: 'order.d_move' },
  { value: 'Summ', label: 'order.summ' },
];
const COLUMN_SORT: Record<string, string> = { id: 'Id', order_type: 'OrderType', client: 'DCreated', d_created: 'DCreated', d_move: 'DMove', summ: 'Summ' };
const FILTER_TYPES: OrderType[] = ['Income', 'Outcome', 'Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Returns'];

function OrderFilters({ open, onClose, clients, filters }: { open: boolean; onClose: () => void; clients: ClientEntity[]; filters: OrderFilter }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<OrderFilterForm>({});
  const [shifts, setShifts] = useState<ShiftEntity[]>([]);
  useEffect(() => {
    if (!open) return;
    setForm({
      id: filters.id ?? '', order_type: filters.order_type ?? '', client_id: filters.client_id ?? '', company: filters.company ?? '',
      include_deleted: filters.include_deleted === true,
    });
    shiftApi
      .getShifts({ first: 0, rows: 50, page: 1, sort_field: 'DOpen', sort_order: 'Desc', filters: {} })
      .then((r) => setShifts(r?.items ?? []))
      .catch(() => setShifts([]));
  }, [open, filters]);
  const put = (patch: Partial<OrderFilterForm>) => setForm((f) => ({ ...f, ...patch }));
  return (
    <Dialog visible={open} onHide={onClose} header={t('control.filters')} modal className="kv-filter-dialog">
      <label className="kv-field">
        <span>{t('common.search')}</span>
        <input value={form.search ?? ''} onChange={(e) => put({ search: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('order.order_id')}</span>
        <input aria-label={t('order.order_id')} value={form.id ?? ''} onChange={(e) => put({ id: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('order.order_type')}</span>
        <select value={form.order_type ?? ''} onChange={(e) => put({ order_type: e.target.value as OrderType | '' })}>
          <option value="">{t('common.all')}</option>
          {FILTER_TYPES.map((ty) => (
            <option key={ty} value={ty}>
              {t(`lists.order_type.${ty}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('order.client')}</span>
        <ClientSelect clients={clients} value={form.client_id ?? ''} onChange={(client_id) => put({ client_id })} />
      </label>
      <label className="kv-field">
        <span>{t('order.company')}</span>
        <input value={form.company ?? ''} onChange={(e) => put({ company: e.target.value })} />
      </label>
      <fieldset className="kv-field">
        <legend>{t('order.created_date_filter_by')}</legend>
        <select aria-label={t('order.by_shift')} value={form.shift_id ?? ''} onChange={(e) => {
          const shift = shifts.find((s) => s.id === e.target.value);
          put({ shift_id: e.target.value, shift: shift ? { d_open: shift.d_open, d_close: shift.d_close ?? null } : null, from: '', to: '' });
        }}>
          <option value="">{t('order.by_date_range')}</option>
          {shifts.map((s) => (
            <option key={s.id} value={s.id ?? ''}>
              {chequeNumber(s.id)} {formatListDate(s.d_open)} – {s.d_close ? formatListDate(s.d_close) : '…'}
            </option>
          ))}
        </select>
        {!form.shift_id && (
          <span className="kv-date-range">
            <input type="date" aria-label={t('order.date_from')} value={form.from ?? ''} max={form.to || undefined} onChange={(e) => put({ from: e.target.value })} />
            <input type="date" aria-label={t('order.date_to')} value={form.to ?? ''} min={form.from || undefined} onChange={(e) => put({ to: e.target.value })} />
          </span>
        )}
      </fieldset>
      <label className="kv-check">
        <input type="checkbox" checked={form.include_deleted === true} onChange={(e) => put({ include_deleted: e.target.checked })} /> {t('order.include_deleted')}
      </label>
      <div className="kv-form-buttons">
        <Button
          type="button"
          text
          label={t('control.clear_filters')}
          onClick={() => {
            setForm({});
            void useOrderStore.getState().clearFilters().catch((e: unknown) => showErrorToast(failureOf(e)));
            onClose();
          }}
        />
        <Button
          type="button"
          label={t('control.apply')}
          onClick={() => {
            void useOrderStore.getState().setFilters(orderFilterOf(form, new Date())).catch((e: unknown) => showErrorToast(failureOf(e)));
            onClose();
          }}
        />
      </div>
    </Dialog>
  );
}

/** The summary of one order: lines, payments, totals and what is left to pay or the change. */
export function OrderSummary({ order, onClose }: { order: OrderEntity; onClose: () => void }) {
  const { t } = useTranslation();
  const paid = paidSum(order.payments);
  const total = Number(order.summ);
  const rest = settlement(total, paid);
  const sum = t('currency.sum');
  return (
    <Dialog visible onHide={onClose} modal header={t('order.view_cheque')} className="kv-order-summary">
      <p>
        <span className="kv-badge">{orderTypeLabel(order.order_type)}</span> <span className="kv-badge">{t(statusKey(order))}</span>
      </p>
      <p>
        {chequeNumber(order.id)} {formatListDate(order.d_created)} {order.d_move ? `${t('order.moved_at')} ${formatListDate(order.d_move)}` : ''}
      </p>
      <p>
        {order.items.length} · {t('order.tax')}: {moneyUz(order.tax)} {sum} · {t('order.total')}: {moneyUz(order.summ)} {sum}
      </p>
      <p>
        {order.client?.name ?? t('order.no_client')} — {t(order.d_move ? 'order.receipt_final' : 'order.receipt_draft')}
      </p>
      <table className="kv-table">
        <thead>
          <tr>
            <th>{t('product.name')}</th>
            <th>{t('order.qty')}</th>
            <th>{t('order.price')}</th>
            <th>{t('order.sum')}</th>
          </tr>
        </thead>
        <tbody>
          {order.items.map((i, n) => (
            <tr key={i.id ?? n}>
              <td>
                {i.product?.name ?? t('product.unknown')} <small className="kv-muted">{i.product?.article} {i.product?.bar_code}</small>
              </td>
              <td>{Number(i.count)}</td>
              <td>{moneyUz(i.price)}</td>
              <td>{moneyUz(Number(i.count) * Number(i.price))}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <EvReceiptBlock order={order} />
      {order.comment && <p>{order.comment}</p>}
      <h3>
        {t('payment.payments')} ({moneyUz(paid)} {sum})
      </h3>
      {order.payments.length === 0 ? (
        <p className="kv-muted">{t('payment.no_payments')}</p>
      ) : (
        <ul>
          {order.payments.map((p, n) => (
            <li key={p.id ?? n}>
              {paymentTypeLabel(p.payment_type)} {formatListDate(p.created_at)} {moneyUz(p.summ)} {sum}
            </li>
          ))}
        </ul>
      )}
      <dl className="kv-summary-totals" data-testid="order-summary-totals">
        <dt>{t('order.subtotal')}</dt>
        <dd>{moneyUz(subtotal(order.items))} {sum}</dd>
        <dt>{t('order.tax')}</dt>
        <dd>{moneyUz(order.tax)} {sum}</dd>
        <dt>{t('order.total')}</dt>
        <dd>{moneyUz(total)} {sum}</dd>
        <dt>{t('payment.paid')}</dt>
        <dd>{moneyUz(paid)} {sum}</dd>
        <dt>{t(rest.kind === 'to_pay' ? 'payment.to_pay' : 'payment.change')}</dt>
        <dd>{moneyUz(rest.amount)} {sum}</dd>
      </dl>
      <p className="kv-muted">{t('order.receipt_footer')}</p>
    </Dialog>
  );
}

function statusKey(o: OrderEntity): string {
  if (o.deleted_at) return 'order.status_deleted';
  return o.d_move ? 'order.status_moved' : 'order.status_pending';
}

/** Goods receipts, supplier returns and write-offs with one tab per type. */
function WarehouseSheet({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const selected = useOrderStore((s) => s.selectedOrder);
  const [tab, setTab] = useState<OrderType>('Income');
  useEffect(() => {
    if (open) useOrderStore.getState().loadActiveOrders().catch((e: unknown) => showErrorToast(failureOf(e)));
  }, [open]);
  useSelectionWithin(WAREHOUSE_SHEET_TYPES, open, selected?.id ?? null);
  const selectedType = selected && WAREHOUSE_SHEET_TYPES.includes(selected.order_type) ? selected.order_type : null;
  useEffect(() => {
    if (selectedType) setTab(selectedType);
  }, [selectedType]);
  const tabs = selectedType ? [selectedType] : WAREHOUSE_SHEET_TYPES;
  const tabKey: Record<string, string> = { Income: 'order.income', Outcome: 'order.outcome', WriteOff: 'order.writeoff' };
  return (
    <Dialog visible={open} onHide={onClose} modal header={t('order.manage_active_orders')} className="kv-warehouse-dialog">
      <div role="tablist" className="kv-sheet-tools">
        {tabs.map((ty) => (
          <Button key={ty} type="button" role="tab" aria-selected={tab === ty} outlined={tab !== ty} label={t(tabKey[ty] ?? ty)} onClick={() => setTab(ty)} />
        ))}
      </div>
      <OrderChips types={[tab]} />
      <OrderPanel />
    </Dialog>
  );
}

function useOrderColumns(): Column<OrderEntity>[] {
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
            {t(`order.type_caption.${o.order_type.toLowerCase()}`)} {o.comment ? <i className="pi pi-comment" title={o.comment} /> : null}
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

function OrderManagement() {
  const { t } = useTranslation();
  const { orders, pagination, query, loading } = useOrderStore();
  const isAdmin = useUserStore((s) => s.currentUser?.roles.includes('Administrator') ?? false);
  const clients = useClients();
  const columns = useOrderColumns();
  const [clientId, setClientId] = useState('');
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [selected, setSelected] = useState<OrderEntity[]>([]);
  const deleting = useDeleteWithConfirm<OrderEntity>((row) => removeOne(row));
  const [bulkAsked, setBulkAsked] = useState(false);
  const [busy, setBusy] = useState(false);
  const [receipt, setReceipt] = useState<OrderEntity | null>(null);
  const [summary, setSummary] = useState<OrderEntity | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const openSheet = (orderId: string | null) => {
    if (orderId) useOrderStore.getState().selectActiveOrder(orderId);
    setSheetOpen(true);
  };

  useEffect(() => {
    const store = useOrderStore.getState();
    store.loadOrders().catch((e: unknown) => showErrorToast(failureOf(e)));
    store.loadActiveOrders().catch((e: unknown) => showErrorToast(failureOf(e)));
  }, []);

  const filters = query.filters as OrderFilter;
  const filtered = Object.entries(filters).some(([k, v]) => v !== null && v !== undefined && (EMPTY_ORDER_FILTER as Record<string, unknown>)[k] !== v);

  const create = async (work: () => Promise<OrderEntity | null>) => {
    setBusy(true);
    try {
      const order = await work();
      openSheet(order?.id ?? null);
      showSuccessToast('order.order_created_successfully');
    } catch (e) {
      showErrorToast(failureOf(e, 'error.failed_to_create_order'));
    } finally {
      setBusy(false);
    }
  };
  const client = clientId || null;

  const removeOne = async (o: OrderEntity) => {
    if (!o.id) return;
    try {
      await useOrderStore.getState().deleteOrder(o.id);
      showSuccessToast('success.data_deleted');
    } catch (e) {
      showErrorToast(failureOf(e));
    }
  };
  const removeSelected = async () => {
    setBulkAsked(false);
    setBusy(true);
    const ids = selected.map((o) => o.id).filter((id): id is string => typeof id === 'string');
    const results = await Promise.allSettled(ids.map((id) => useOrderStore.getState().deleteOrder(id)));
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    if (failed) showErrorToast(failureOf(failed.reason, 'error.delete_failed'));
    else showSuccessToast('success.data_deleted');
    setSelected([]);
    setBusy(false);
  };

  const edit = (o: OrderEntity) => {
    const store = useOrderStore.getState();
    if (WAREHOUSE_SHEET_TYPES.includes(o.order_type)) openSheet(o.id ?? null);
    else store.openOrdersSheet(o.id ?? null);
  };
  const actions = (o: OrderEntity): MenuItem[] => {
    const items: MenuItem[] = [];
    if (!o.d_move && !o.deleted_at) items.push({ label: t('control.edit'), icon: 'pi pi-pencil', command: () => edit(o) });
    if (o.d_move) {
      items.push({ label: t('order.print_cheque'), icon: 'pi pi-print', command: () => setReceipt(o) });
      items.push({ label: t('order.view_cheque'), icon: 'pi pi-eye', command: () => setSummary(o) });
    }
    if (isAdmin && !o.deleted_at) items.push({ label: t('control.delete'), icon: 'pi pi-trash', className: 'kv-destructive', command: () => deleting.ask(o) });
    return items;
  };
  const sortDir = query.sortOrder === 'Asc' ? 1 : -1;
  const sortKey = Object.entries(COLUMN_SORT).find(([, v]) => v === query.sortField)?.[0] ?? 'd_created';
  const reload = (change: Partial<PagedQuery>) =>
    useOrderStore.getState().loadOrders(change).catch((e: unknown) => showErrorToast(failureOf(e)));

  return (
    <div className="kv-screen" data-testid="order-page">
      <PageHeader
        title="menu.main.orders"
        showSearch={false}
        showAddButton={false}
        hasActiveFilters={filtered}
        onShowFilters={() => setFiltersOpen(true)}
        clearFilters={() => void useOrderStore.getState().clearFilters().catch((e: unknown) => showErrorToast(failureOf(e)))}
        selectedCount={isAdmin ? selected.length : 0}
        onBulkDelete={isAdmin ? () => setBulkAsked(true) : undefined}
        showSort
        sortFields={SORT_FIELDS}
        sortField={query.sortField}
        sortOrder={sortDir}
        onSortChange={(field, order) => void reload({ sortField: field, sortOrder: order === 1 ? 'Asc' : 'Desc' })}
      />
      <div className="kv-page-tools kv-order-create">
        <ClientSelect clients={clients} value={clientId} onChange={setClientId} />
        {client && <Button type="button" disabled={busy} label={t('order.income')} onClick={() => void create(() => useOrderStore.getState().addIncomeOrder(client))} />}
        <Button type="button" disabled={busy} outlined label={t('order.outcome')} onClick={() => void create(() => useOrderStore.getState().addOutcomeOrder(client))} />
        {isAdmin && <Button type="button" disabled={busy} severity="danger" label={t('order.writeoff')} onClick={() => void create(() => useOrderStore.getState().addWriteoffOrder(client))} />}
      </div>
      <EntityTable
        data={orders}
        columns={columns}
        loading={loading}
        selectable={isAdmin}
        onSelectionChange={setSelected}
        rowKey={(o, i) => o.id ?? i}
        actions={actions}
        server={{
          pageIndex: Math.max(0, (pagination.page || query.page) - 1),
          pageCount: pagination.pageCount,
          totalCount: pagination.count,
          pageSize: query.rows,
          sort: { key: sortKey, dir: sortDir },
          onPageChange: (index) => void useOrderStore.getState().changePage(index + 1).catch((e: unknown) => showErrorToast(failureOf(e))),
          onSortChange: (s) => void reload({ sortField: COLUMN_SORT[s.key] ?? 'DCreated', sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      <OrderFilters open={filtersOpen} onClose={() => setFiltersOpen(false)} clients={clients} filters={filters} />
      <DeleteConfirmDialog
        state={deleting}
        title={t('message.confirm_delete')}
        question={(o) => (
          <>
            <p>{t('message.delete_order_warning', { id: o.id ?? '' })}</p>
            <p>{t('message.action_irreversible')}</p>
          </>
        )}
      />
      <ConfirmDialog
        open={bulkAsked}
        title={t('message.confirm_bulk_delete')}
        description={
          <>
            <p>{t('message.bulk_delete_warning', { count: selected.length })}</p>
            <p>{t('message.action_irreversible')}</p>
          </>
        }
        confirmLabel={`${t('control.delete')} (${selected.length})`}
        cancelLabel={t('control.cancel')}
        confirmSeverity="danger"
        onConfirm={() => void removeSelected()}
        onCancel={() => setBulkAsked(false)}
      />
      {receipt && <ReceiptDialog order={receipt} onClose={() => setReceipt(null)} />}
      {summary && <OrderSummary order={summary} onClose={() => setSummary(null)} />}
      <WarehouseSheet open={sheetOpen} onClose={() => setSheetOpen(false)} />
    </div>
  );
}

export function OrderPage() {
  const { t } = useTranslation();
  return (
    <OrderPageBoundary texts={{ title: t('error.order_page_error'), fallback: t('error.unexpected_error'), retry: t('control.retry') }}>
      <OrderManagement />
    </OrderPageBoundary>
  );
}
