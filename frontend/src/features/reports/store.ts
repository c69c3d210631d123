// The report screens' server calls, one command store per screen: each call runs with the
// screen's `loading` set and its failure kept in `error` (and raised again for the screen's own
// message). The screens keep the answers themselves.
import { createCommandStore } from '@/stores/commandStore';
import { clientApi } from '@/features/clients/clientApi';
import { contractApi } from '@/features/contracts/contractApi';
import { productApi } from '@/features/catalogue/productApi';
import { groupApi } from '@/features/catalogue/groupApi';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { tankApi } from '@/features/equipment/tankApi';
import { orderApi } from '@/features/orders/orderApi';
import { shiftApi } from '@/features/shifts/shiftApi';
import { reportApi } from '@/features/reports/reportApi';

/** The product balance: the period's report, a product's history, the order lines for the workbook. */
export const useProductBalanceStore = createCommandStore({
  getProductMovementReport: productApi.getProductMovementReport,
  getProductHistory: productApi.getProductHistory,
  getOrderItemsDetail: orderApi.getOrderItemsDetail,
});

/** The fuel counters: the database totals, the pumps' counters, a tank's pours, the open shift. */
export const useFuelCountersStore = createCommandStore({
  getSummaryTotalsByNozzle: reportApi.getSummaryTotalsByNozzle,
  getFuelingOrdersDetailPaged: orderApi.getFuelingOrdersDetailPaged,
  getProtocolCapabilities: dispenserApi.getProtocolCapabilities,
  readTotal: dispenserApi.readTotal,
  readShiftTotal: dispenserApi.readShiftTotal,
  getTanks: tankApi.getTanks,
  getCurrentShift: shiftApi.getCurrentShift,
});

/** The shift report: the shifts, a shift's movement and its goods receipts. */
export const useShiftReportStore = createCommandStore({
  getShifts: shiftApi.getShifts,
  getMovementReport: orderApi.getMovementReport,
  getOrders: orderApi.getOrders,
});

/** The summary: the open shift, the tax report, the products and their last income prices. */
export const useSummaryStore = createCommandStore({
  getCurrentShift: shiftApi.getCurrentShift,
  getTaxReport: orderApi.getTaxReport,
  getProducts: productApi.getProducts,
  getLastIncomePrices: productApi.getLastIncomePrices,
});

/** The order lines: a page of lines, and one order opened from a line. */
export const useOrderLinesStore = createCommandStore({
  getOrderItemsDetailPaged: orderApi.getOrderItemsDetailPaged,
  getMovementReport: orderApi.getMovementReport,
});

/** The documents report: its filters' products and groups, and the pages of an export. */
export const useMovementsReportStore = createCommandStore({
  getProducts: productApi.getProducts,
  getGroups: groupApi.getGroups,
  getMovementReport: orderApi.getMovementReport,
});

/** The fuel sales: a page of pour lines. */
export const useFuelSaleStore = createCommandStore({
  getFuelingOrderItems: reportApi.getFuelingOrderItems,
});

/** The clients and contracts report. */
export const useClientsContractsStore = createCommandStore({
  getClientReport: clientApi.getClientReport,
  getContractReport: contractApi.getContractReport,
});

/** The station's nozzles and tanks, for the fuel reports' filters. */
export const useNozzlePlacesStore = createCommandStore({
  getDispensers: dispenserApi.getDispensers,
  getTanks: tankApi.getTanks,
});
