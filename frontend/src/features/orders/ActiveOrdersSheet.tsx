// The frames of the order panel: the active-orders sheet of the fuel mode (opened from the header
// or a dispenser card) and the active-orders dialog of the warehouse mode, each with return and
// sale buttons and the chips of its order types. The main frame loads this module lazily and
// keeps it mounted, so the order events are followed from the first screen on.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import type { OrderEntity, OrderType } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { followOrderEvents, useOrderStore } from '@/features/orders/orderStore';
import { OrderPanel } from '@/features/orders/OrderPanel';
import { SHEET_ORDER_TYPES, WAREHOUSE_DIALOG_TYPES } from '@/features/orders/orderModel';
import { ClientSelect, useClients } from '@/features/orders/ClientChoice';
import { useSettingsStore } from '@/stores/settingsStore';
import { orderTypeLabel } from '@/features/orders/orderTexts';
import { followEvHolds, reloadEvHolds } from '@/features/sales/evHeld';
import '@/features/orders/orders.css';
import { formatDateTime, formatMoneyWithUnit } from '@/lib/format';

function failureOf(e: unknown): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : 'error.unknown_error';
}

/** The creation date and time, in the form of every other date (not the month first, which a
 *  Russian or Uzbek reader takes for the day). */
function chipDate(d: string | null | undefined): string | null {
  if (!d || Number.isNaN(new Date(d).getTime())) return null;
  return formatDateTime(d);
}

export function OrderChips({ types }: { types: readonly OrderType[] }) {
  const { t } = useTranslation();
  const active = useOrderStore((s) => s.activeOrders);
  const selectedId = useOrderStore((s) => s.selectedOrder?.id ?? null);
  const shown = active.filter((o) => types.includes(o.order_type));
  return (
    <div className="kv-order-chips" role="list">
      {shown.map((o: OrderEntity) => (
        <button
          type="button"
          role="listitem"
          key={o.id}
          data-testid="order-chip"
          className={`kv-order-chip${o.id === selectedId ? ' kv-selected' : ''}`}
          aria-pressed={o.id === selectedId}
          onClick={() => useOrderStore.getState().selectActiveOrder(o.id ?? null)}
        >
          <span>{chipDate(o.d_created) ?? t('order.new')}</span>
          <span>{o.client?.name ?? t('order.no_client')}</span>
          <strong>
            {formatMoneyWithUnit(o.summ, 2)}
          </strong>
          <small>{orderTypeLabel(o.order_type)}</small>
        </button>
      ))}
    </div>
  );
}

/** Keeps the selection on an order of the frame's types: the wanted one, else the newest. */
export function useSelectionWithin(types: readonly OrderType[], open: boolean, wantedId: string | null) {
  const active = useOrderStore((s) => s.activeOrders);
  const selected = useOrderStore((s) => s.selectedOrder);
  useEffect(() => {
    if (!open) return;
    if (selected && types.includes(selected.order_type) && active.some((o) => o.id === selected.id)) return;
    const mine = active.filter((o) => types.includes(o.order_type));
    const next = mine.find((o) => o.id === wantedId) ?? mine[0] ?? null;
    if ((next?.id ?? null) !== (selected?.id ?? null)) useOrderStore.getState().selectActiveOrder(next?.id ?? null);
  }, [open, active, selected, types, wantedId]);
}

/** The active orders of the warehouse mode: sales for a chosen client, returns. */
export function WarehouseOrdersDialog() {
  const { t } = useTranslation();
  const open = useOrderStore((s) => s.isWarehouseOrdersDialogOpen);
  const selected = useOrderStore((s) => s.selectedOrder);
  const clients = useClients(open);
  const [clientId, setClientId] = useState('');
  useEffect(() => {
    if (open) useOrderStore.getState().loadActiveOrders().catch((e: unknown) => showErrorToast(failureOf(e)));
  }, [open]);
  useSelectionWithin(WAREHOUSE_DIALOG_TYPES, open, null);
  const create = (work: () => Promise<unknown>) => void work().catch((e: unknown) => showErrorToast(failureOf(e)));
  return (
    <Dialog
      visible={open}
      onHide={() => useOrderStore.getState().closeWarehouseDialog()}
      modal
      header={t('order.manage_active_orders')}
      className="kv-warehouse-dialog"
    >
      <div className="kv-sheet-tools">
        <Button type="button" outlined icon="pi pi-replay" label={t('control.return')} onClick={() => create(() => useOrderStore.getState().addReturnOrder())} />
        <Button type="button" icon="pi pi-plus" label={t('control.sale')} onClick={() => create(() => useOrderStore.getState().addSaleOrder(clientId))} />
      </div>
      <ClientSelect clients={clients} value={clientId} disabled={selected !== null} onChange={setClientId} />
      <OrderChips types={WAREHOUSE_DIALOG_TYPES} />
      <OrderPanel />
    </Dialog>
  );
}

/** The header's active orders: the warehouse dialog in the warehouse mode, else the sheet. */
export function openActiveOrders(): void {
  const store = useOrderStore.getState();
  if (useSettingsStore.getState().data.appMode === 'warehouse') store.openWarehouseDialog();
  else store.openOrdersSheet();
}

/** Both frames of the main window, with the order events followed while it stands. */
export function ActiveOrdersHost() {
  const warehouse = useSettingsStore((s) => s.data.appMode === 'warehouse');
  useEffect(() => followOrderEvents(), []);
  useEffect(() => followEvHolds(), []);
  return warehouse ? <WarehouseOrdersDialog /> : <ActiveOrdersSheet />;
}

export function ActiveOrdersSheet() {
  const { t } = useTranslation();
  const open = useOrderStore((s) => s.isOrdersSheetOpen);
  const wantedId = useOrderStore((s) => s.ordersSheetActiveOrderId);
  useEffect(() => {
    if (!open) return;
    useOrderStore.getState().loadActiveOrders().catch((e: unknown) => showErrorToast(failureOf(e)));
    reloadEvHolds();
  }, [open]);
  useSelectionWithin(SHEET_ORDER_TYPES, open, wantedId);
  const create = (work: () => Promise<unknown>) => void work().catch((e: unknown) => showErrorToast(failureOf(e)));
  return (
    <Dialog
      visible={open}
      onHide={() => useOrderStore.getState().closeOrdersSheet()}
      position="right"
      modal
      header={t('order.open_active_orders')}
      className="kv-orders-sheet"
      data-testid="orders-sheet"
    >
      <div className="kv-sheet-tools">
        <Button type="button" outlined icon="pi pi-replay" label={t('control.return')} onClick={() => create(() => useOrderStore.getState().addReturnOrder())} />
        <Button type="button" icon="pi pi-plus" label={t('control.sale')} onClick={() => create(() => useOrderStore.getState().addSaleOrder(null))} />
      </div>
      <OrderChips types={SHEET_ORDER_TYPES} />
      <OrderPanel />
    </Dialog>
  );
}

export default ActiveOrdersHost;
