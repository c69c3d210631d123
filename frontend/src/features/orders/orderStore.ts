// The order store of a window: the open ("active") orders with the one shown in the order panel,
// and the paged order list of the order page. Every order the core answers replaces its copies
// in both lists and in the selection.
import { create } from 'zustand';
import type { Id } from '@/api/types';
import type { AddProductDTO, CloseOrderDTO, OrderEntity, ShiftEntity, OrderFilter, OrderTableRequest, SetOrderItemPriceDTO, SetOrderReceivedDateDTO } from '@/api/records';
import { orderApi } from '@/features/orders/orderApi';
import { testPrintApi } from '@/features/orders/testPrintApi';
import { clientApi } from '@/features/clients/clientApi';
import { shiftApi } from '@/features/shifts/shiftApi';
import { useProductStore } from '@/features/catalogue/productStore';
import { mergeActiveOrder, newestFirst } from '@/features/orders/orderModel';
import { errorText } from '@/stores/runAction';
import { createCommandStore } from '@/stores/commandStore';
import { nextQuery, toLazyTableState, type PagedQuery, type Pagination } from '@/stores/pagedStore';
import { onHubEvent } from '@/events/dispatch';

export const EMPTY_ORDER_FILTER: OrderFilter = {
  id: null, client_id: null, company: null, order_type: null, d_move: null, include_deleted: null,
};

interface OrderState {
  orders: OrderEntity[];
  pagination: Pagination;
  query: PagedQuery;
  loading: boolean;
  error: string | null;
  activeOrders: OrderEntity[];
  selectedOrder: OrderEntity | null;
  isOrdersSheetOpen: boolean;
  ordersSheetActiveOrderId: string | null;
  isWarehouseOrdersDialogOpen: boolean;

  loadActiveOrders: () => Promise<OrderEntity[]>;
  upsertActiveOrder: (order: OrderEntity) => void;
  addSaleOrder: (clientId?: Id | null) => Promise<string>;
  addReturnOrder: () => Promise<string>;
  addIncomeOrder: (clientId: Id | null | undefined) => Promise<OrderEntity | null>;
  addOutcomeOrder: (clientId?: Id | null) => Promise<OrderEntity | null>;
  addWriteoffOrder: (clientId?: Id | null) => Promise<OrderEntity | null>;
  addItem: (dto: AddProductDTO) => Promise<OrderEntity>;
  setItemPrice: (dto: SetOrderItemPriceDTO) => Promise<OrderEntity>;
  setReceivedDate: (dto: SetOrderReceivedDateDTO) => Promise<OrderEntity>;
  removeItem: (orderItemId: Id) => Promise<OrderEntity>;
  updateComment: (orderId: Id, comment: string | null) => Promise<OrderEntity>;
  /** Closes an order; a second close of the same order while the first runs shares its answer
   *  and sends nothing. */
  closeActiveOrder: (dto: CloseOrderDTO) => Promise<OrderEntity>;
  /** The closed shift a goods receipt's received date falls into, if any; a failed question
   *  answers null so the close may go on. */
  closedShiftFor: (order: OrderEntity) => Promise<ShiftEntity | null>;
  closeFueling: (orderId: Id) => Promise<OrderEntity | null>;
  removeFromActive: (orderId: Id) => void;
  selectActiveOrder: (orderId: Id | null) => void;
  openOrdersSheet: (orderId?: string | null) => void;
  closeOrdersSheet: () => void;
  openWarehouseDialog: (orderId?: string | null) => void;
  closeWarehouseDialog: () => void;

  loadOrders: (change?: Partial<PagedQuery>) => Promise<void>;
  setFilters: (filters: OrderFilter) => Promise<void>;
  clearFilters: () => Promise<void>;
  changePage: (page: number) => Promise<void>;
  deleteOrder: (id: Id) => Promise<void>;
}

const START_QUERY: PagedQuery = {
  first: 0, rows: 25, page: 1, sortField: 'DCreated', sortOrder: 'Desc', filters: { ...EMPTY_ORDER_FILTER },
};
const NO_PAGE: Pagination = { page: 0, count: 0, limit: 0, pageCount: 0 };

export const useOrderStore = create<OrderState>()((set, get) => {
  const closesInFlight = new Map<string, Promise<OrderEntity>>();

  /** Runs a command; a failure is kept in `error` and raised again. */
  const run = async <R>(work: () => Promise<R>, busy = false): Promise<R> => {
    set(busy ? { loading: true, error: null } : { error: null });
    try {
      const out = await work();
      if (busy) set({ loading: false });
      return out;
    } catch (e) {
      set({ ...(busy ? { loading: false } : {}), error: errorText(e) });
      throw e;
    }
  };

  /** The core's newer copy of an order, everywhere it is shown. */
  const replaceEverywhere = (order: OrderEntity) =>
    set((s) => ({
      activeOrders: s.activeOrders.map((o) => (o.id === order.id ? order : o)),
      orders: s.orders.map((o) => (o.id === order.id ? order : o)),
      selectedOrder: s.selectedOrder?.id === order.id ? order : s.selectedOrder,
    }));

  const createAndReload = async (create: () => Promise<string>): Promise<OrderEntity | null> =>
    run(async () => {
      const id = await create();
      const active = await get().loadActiveOrders();
      return active.find((o) => o.id === id) ?? null;
    });

  return {
    orders: [],
    pagination: NO_PAGE,
    query: START_QUERY,
    loading: false,
    error: null,
    activeOrders: [],
    selectedOrder: null,
    isOrdersSheetOpen: false,
    ordersSheetActiveOrderId: null,
    isWarehouseOrdersDialogOpen: false,

    loadActiveOrders: () =>
      run(async () => {
        const active = [...((await orderApi.getActiveOrders()) ?? [])].sort(newestFirst);
        set((s) => ({
          activeOrders: active,
          selectedOrder: (s.selectedOrder && active.find((o) => o.id === s.selectedOrder?.id)) ?? s.selectedOrder,
        }));
        return active;
      }),

    upsertActiveOrder: (order) =>
      set((s) => {
        const activeOrders = mergeActiveOrder(s.activeOrders, order);
        if (activeOrders === s.activeOrders) return {};
        const selectedOrder = s.selectedOrder?.id === order.id ? order : s.selectedOrder;
        return { activeOrders, selectedOrder };
      }),

    addSaleOrder: (clientId = null) =>
      run(async () => {
        const id = await orderApi.addSaleOrder(clientId);
        const active = await get().loadActiveOrders();
        set({ selectedOrder: active.find((o) => o.id === id) ?? null });
        return id;
      }),
    addReturnOrder: () =>
      run(async () => {
        const id = await orderApi.addReturnOrder(null);
        await get().loadActiveOrders();
        return id;
      }),
    addIncomeOrder: (clientId) => {
      if (clientId === null || clientId === undefined || clientId === '') {
        const e = new Error('clientId is required for addIncomeOrder');
        set({ error: e.message });
        return Promise.reject(e);
      }
      return createAndReload(() => orderApi.addIncomeOrder(clientId));
    },
    addOutcomeOrder: (clientId = null) => createAndReload(() => orderApi.addOutcomeOrder(clientId)),
    addWriteoffOrder: (clientId = null) => createAndReload(() => orderApi.addWriteoffOrder(clientId)),

    addItem: (dto) =>
      run(async () => {
        const [order, product] = await orderApi.addOrderItem(dto);
        replaceEverywhere(order);
        if (product) useProductStore.getState().setProduct(product);
        return order;
      }),
    setItemPrice: (dto) =>
      run(async () => {
        const order = await orderApi.setOrderItemPrice(dto);
        replaceEverywhere(order);
        return order;
      }),
    setReceivedDate: (dto) =>
      run(async () => {
        const order = await orderApi.setOrderReceivedDate(dto);
        replaceEverywhere(order);
        return order;
      }),
    removeItem: (orderItemId) => {
      const selected = get().selectedOrder;
      if (!selected?.id) {
        const e = new Error('No order selected');
        set({ error: e.message });
        return Promise.reject(e);
      }
      return run(async () => {
        const order = await orderApi.removeOrderItem(selected.id as string, orderItemId);
        set({ selectedOrder: order });
        get().upsertActiveOrder(order);
        return order;
      });
    },
    updateComment: (orderId, comment) =>
      run(async () => {
        const order = await orderApi.updateOrderComment(orderId, comment);
        get().upsertActiveOrder(order);
        return order;
      }),
    closeActiveOrder: (dto) => {
      const running = closesInFlight.get(dto.order_id);
      if (running) return running;
      const close = run(async () => {
        const order = await orderApi.closeActiveOrder(dto);
        set((s) => {
          const listed = s.orders.some((o) => o.id === order.id);
          return {
            orders: listed ? s.orders.map((o) => (o.id === order.id ? order : o)) : [order, ...s.orders],
            activeOrders: s.activeOrders.filter((o) => o.id !== dto.order_id),
            selectedOrder: s.selectedOrder?.id === dto.order_id ? order : s.selectedOrder,
            ordersSheetActiveOrderId: s.ordersSheetActiveOrderId === dto.order_id ? null : s.ordersSheetActiveOrderId,
          };
        });
        return order;
      }).finally(() => closesInFlight.delete(dto.order_id));
      closesInFlight.set(dto.order_id, close);
      return close;
    },
    closedShiftFor: async (order) => {
      if (order.order_type !== 'Income' || !order.d_received) return null;
      try {
        return (await shiftApi.getClosedShiftAt(order.d_received)) ?? null;
      } catch {
        return null;
      }
    },
    closeFueling: async (orderId) => {
      try {
        const order = await orderApi.closeFueling(orderId);
        set((s) => ({
          activeOrders: s.activeOrders.map((o) => (o.id === order.id ? order : o)),
          selectedOrder: s.selectedOrder?.id === order.id ? order : s.selectedOrder,
        }));
        return order;
      } catch (e) {
        set({ error: errorText(e) });
        return null;
      }
    },
    removeFromActive: (orderId) =>
      set((s) => ({
        activeOrders: s.activeOrders.filter((o) => o.id !== orderId),
        selectedOrder: s.selectedOrder?.id === orderId ? null : s.selectedOrder,
        ordersSheetActiveOrderId: s.ordersSheetActiveOrderId === orderId ? null : s.ordersSheetActiveOrderId,
      })),
    selectActiveOrder: (orderId) =>
      set((s) => ({ selectedOrder: orderId === null ? null : (s.activeOrders.find((o) => o.id === orderId) ?? null) })),
    openOrdersSheet: (orderId = null) => {
      set({ isOrdersSheetOpen: true, ordersSheetActiveOrderId: orderId });
      if (orderId) get().selectActiveOrder(orderId);
    },
    closeOrdersSheet: () => set({ isOrdersSheetOpen: false }),
    openWarehouseDialog: (orderId = null) => {
      set({ isWarehouseOrdersDialogOpen: true });
      if (orderId) get().selectActiveOrder(orderId);
    },
    closeWarehouseDialog: () => set({ isWarehouseOrdersDialogOpen: false }),

    loadOrders: (change = {}) => {
      const query = nextQuery(get().query, change);
      set({ query });
      return run(async () => {
        const reply = await orderApi.getOrders(toLazyTableState<OrderTableRequest>(query));
        const { items, ...pagination } = reply ?? { items: [], ...NO_PAGE };
        set({ orders: items ?? [], pagination });
      }, true);
    },
    setFilters: (filters) => get().loadOrders({ filters: { ...filters } }),
    clearFilters: () => get().loadOrders({ filters: { ...EMPTY_ORDER_FILTER } }),
    changePage: (page) => {
      const rows = get().query.rows;
      const p = Math.max(1, page);
      return get().loadOrders({ page: p, first: (p - 1) * rows });
    },
    deleteOrder: (id) =>
      run(async () => {
        await orderApi.deleteOrder(id);
        get().removeFromActive(id);
        await get().loadOrders();
      }),
  };
});

/** The order part of "HubEvent": `{ActiveOrder: order}`. */
export function activeOrderOf(payload: unknown): OrderEntity | null {
  const p = payload as { ActiveOrder?: unknown } | null;
  const order = p && typeof p === 'object' ? p.ActiveOrder : undefined;
  return order && typeof order === 'object' ? (order as OrderEntity) : null;
}

/** Keeps the active orders of this window current with the core's order events. */
export function followOrderEvents(): () => void {
  return onHubEvent((payload) => {
    const order = activeOrderOf(payload);
    if (order) useOrderStore.getState().upsertActiveOrder(order);
  });
}

/** The order frames' calls whose answers the frame keeps: the client picker's clients. */
export const useOrderFrameStore = createCommandStore({
  getClients: clientApi.getClients,
});

/** The printer test page: the image and pattern tests and the image's open dialog. */
export const useTestPrintStore = createCommandStore({
  usbImage: testPrintApi.usbImage,
  serialImage: testPrintApi.serialImage,
  pattern: testPrintApi.pattern,
  pickImage: testPrintApi.pickImage,
});
