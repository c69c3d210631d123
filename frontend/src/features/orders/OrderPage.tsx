// The order page: every order, paged by the core, with filters, sorting, deletion, the receipt
// and summary views, and the creation of goods receipts, supplier returns and write-offs, which
// are edited in the warehouse sheet.
import { Component, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { MenuItem } from 'primereact/menuitem';
import '@/kit-theme/kit-overlay.css';
import type { OrderEntity, OrderFilter } from '@/api/records';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable } from '@/components/EntityTable';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import type { PagedQuery } from '@/stores/pagedStore';
import { useUserStore } from '@/stores/userStore';
import { ClientSelect, useClients } from '@/features/orders/ClientChoice';
import { EMPTY_ORDER_FILTER, useOrderStore } from '@/features/orders/orderStore';
import { ReceiptDialog } from '@/features/orders/ReceiptDialog';
import { WAREHOUSE_SHEET_TYPES } from '@/features/orders/orderModel';
import { failureOf } from '@/features/orders/panelHelpers';
import { OrderFilters } from '@/features/orders/OrderFilters';
import { OrderSummary } from '@/features/orders/OrderSummary';
import { WarehouseSheet } from '@/features/orders/WarehouseSheet';
import { COLUMN_SORT, SORT_FIELDS, useOrderColumns } from '@/features/orders/orderColumns';
import '@/features/orders/orders.css';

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
  const bulkDeleting = useDeleteWithConfirm<OrderEntity[]>((chosen) => removeSelected(chosen));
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
  const removeSelected = async (chosen: OrderEntity[]) => {
    setBusy(true);
    const ids = chosen.map((o) => o.id).filter((id): id is string => typeof id === 'string');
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
        onBulkDelete={isAdmin ? () => bulkDeleting.ask(selected) : undefined}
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
      <DeleteConfirmDialog
        state={bulkDeleting}
        title={t('message.confirm_bulk_delete')}
        question={(chosen) => (
          <>
            <p>{t('message.bulk_delete_warning', { count: chosen.length })}</p>
            <p>{t('message.action_irreversible')}</p>
          </>
        )}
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
