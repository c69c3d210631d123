// The report screens' command stores: each call sends its command with the screen's arguments,
// reads `loading` while it runs, and keeps a refusal in `error` while raising it to the screen.
import { describe, expect, it } from 'vitest';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope } from '@/test/fakeTransport';
import { checkStoreCalls, type StoreCall } from '@/test/storeCalls';
import {
  useClientsContractsStore, useFuelCountersStore, useFuelSaleStore, useMovementsReportStore, useNozzlePlacesStore,
  useOrderLinesStore, useProductBalanceStore, useShiftReportStore, useSummaryStore,
} from '@/features/reports/store';

const stores = {
  balance: useProductBalanceStore,
  counters: useFuelCountersStore,
  shift: useShiftReportStore,
  summary: useSummaryStore,
  lines: useOrderLinesStore,
  movements: useMovementsReportStore,
  fuelSale: useFuelSaleStore,
  clients: useClientsContractsStore,
  nozzles: useNozzlePlacesStore,
} as const;
type StoreName = keyof typeof stores;

const period = { dateFrom: '2025-05-01T00:00:00.000Z', dateTo: '2025-05-31T23:59:59.999Z' };
const table = { first: 0, rows: 25, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: {} } as const;
const lines = { date_from: period.dateFrom, date_to: period.dateTo, page: 2, rows: 50, sort_dir: 'desc', tank_id: 't1', nozzle_id: null } as const;

const calls: StoreCall<StoreName>[] = [
  ['product report', 'balance', 'get_product_movement_report', () => useProductBalanceStore.getState().getProductMovementReport({ ...period, productId: null }), period],
  ['product history', 'balance', 'get_product_history', () => useProductBalanceStore.getState().getProductHistory({ ...period, productId: 'p1' }), { productId: 'p1' }],
  ['order lines of the workbook', 'balance', 'get_order_items_detail', () => useProductBalanceStore.getState().getOrderItemsDetail({ date_from: period.dateFrom, date_to: period.dateTo }), { date_from: period.dateFrom }],
  // The totals command compares texts: a bound without fractional seconds gets them.
  ['database totals', 'counters', 'get_summary_totals_by_nozzle', () => useFuelCountersStore.getState().getSummaryTotalsByNozzle({ start_date: '2025-05-01T00:00:00Z', end_date: null }), { start_date: '2025-05-01T00:00:00.000Z', end_date: null }],
  ['a tank\'s pours', 'counters', 'get_fueling_orders_detail_paged', () => useFuelCountersStore.getState().getFuelingOrdersDetailPaged(lines), { page: 2, tank_id: 't1' }],
  ['protocol capabilities', 'counters', 'get_protocol_capabilities', () => useFuelCountersStore.getState().getProtocolCapabilities('Gilbarco'), { protocol: 'Gilbarco' }],
  ['pump counter', 'counters', 'read_total', () => useFuelCountersStore.getState().readTotal('n1'), { nozzle_id: 'n1' }],
  ['pump shift counter', 'counters', 'read_shift_total', () => useFuelCountersStore.getState().readShiftTotal('n1'), { nozzle_id: 'n1' }],
  ['tank names', 'counters', 'get_tanks', () => useFuelCountersStore.getState().getTanks(), {}],
  ['open shift of the counters', 'counters', 'get_current_shift', () => useFuelCountersStore.getState().getCurrentShift(), {}],
  ['shifts', 'shift', 'get_shifts', () => useShiftReportStore.getState().getShifts({ ...table, sort_field: 'DOpen', filters: {} }), { sort_field: 'DOpen' }],
  ['shift movement', 'shift', 'get_movement_report', () => useShiftReportStore.getState().getMovementReport({ ...table, rows: 1000 }), { params: { rows: 1000 }, products_by_page: true }],
  ['shift receipts', 'shift', 'get_orders', () => useShiftReportStore.getState().getOrders({ ...table, filters: { order_type: 'Income' } }), { filters: { order_type: 'Income' } }],
  ['open shift of the summary', 'summary', 'get_current_shift', () => useSummaryStore.getState().getCurrentShift(), {}],
  ['tax report', 'summary', 'get_tax_report', () => useSummaryStore.getState().getTaxReport(period), period],
  ['summary products', 'summary', 'get_products', () => useSummaryStore.getState().getProducts(), {}],
  ['last income prices', 'summary', 'get_last_income_prices', () => useSummaryStore.getState().getLastIncomePrices(), {}],
  ['a page of order lines', 'lines', 'get_order_items_detail_paged', () => useOrderLinesStore.getState().getOrderItemsDetailPaged({ date_from: period.dateFrom, date_to: period.dateTo, page: 3, rows: 100, sort_field: 'd_move', sort_dir: 'desc' }), { page: 3, rows: 100, sort_dir: 'desc' }],
  ['an order opened from a line', 'lines', 'get_movement_report', () => useOrderLinesStore.getState().getMovementReport({ ...table, rows: 1, filters: { id: 'o1' } }), { params: { rows: 1, filters: { id: 'o1' } }, products_by_page: true }],
  ['documents products', 'movements', 'get_products', () => useMovementsReportStore.getState().getProducts(), {}],
  ['documents groups', 'movements', 'get_groups', () => useMovementsReportStore.getState().getGroups(), {}],
  ['a documents export page', 'movements', 'get_movement_report', () => useMovementsReportStore.getState().getMovementReport({ ...table, page: 4, rows: 5000 }), { params: { page: 4, rows: 5000 }, products_by_page: true }],
  ['pour lines', 'fuelSale', 'get_fueling_order_items', () => useFuelSaleStore.getState().getFuelingOrderItems({ ...table, sort_field: 'DCreated', filters: {} }), { rows: 25 }],
  ['client report', 'clients', 'get_client_report', () => useClientsContractsStore.getState().getClientReport(period), period],
  ['contract report', 'clients', 'get_contract_report', () => useClientsContractsStore.getState().getContractReport(period.dateFrom, period.dateTo), period],
  ['dispensers of the nozzle list', 'nozzles', 'get_dispensers', () => useNozzlePlacesStore.getState().getDispensers(), {}],
  ['tanks of the nozzle list', 'nozzles', 'get_tanks', () => useNozzlePlacesStore.getState().getTanks(), {}],
];

describe('the report stores', () => {
  checkStoreCalls(stores, calls);

  it('loading stays set while any of a screen\'s calls runs: the counters read many pumps at once', async () => {
    const t = new FakeTransport().answer('read_total', envelope(true)).answer('read_shift_total', envelope(true));
    const release = t.hold();
    setTransport(t);
    const s = useFuelCountersStore.getState();
    const all = Promise.allSettled([s.readTotal('n1'), s.readShiftTotal('n1'), s.readTotal('n2')]);
    expect(useFuelCountersStore.getState().loading).toBe(true);
    release();
    await all;
    expect(useFuelCountersStore.getState().loading).toBe(false);
    expect(t.commands()).toEqual(['read_total', 'read_shift_total', 'read_total']);
  });
});
