// The warehouse sheet: goods receipts, supplier returns and write-offs edited in the order panel.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { OrderType } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { useOrderStore } from '@/features/orders/orderStore';
import { OrderChips, useSelectionWithin } from '@/features/orders/ActiveOrdersSheet';
import { OrderPanel } from '@/features/orders/OrderPanel';
import { WAREHOUSE_SHEET_TYPES } from '@/features/orders/orderModel';
import { failureOf } from '@/features/orders/panelHelpers';

/** Goods receipts, supplier returns and write-offs with one tab per type. */
export function WarehouseSheet({ open, onClose }: { open: boolean; onClose: () => void }) {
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
