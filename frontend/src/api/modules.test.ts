import { afterEach, describe, expect, it } from 'vitest';
import { COMMANDS, type CommandName } from '@/api/commands';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';
import { productApi } from '@/features/catalogue/productApi';
import { productImageApi } from '@/features/catalogue/productImageApi';
import { groupApi } from '@/features/catalogue/groupApi';
import { taxApi } from '@/features/catalogue/taxApi';
import { unitApi } from '@/features/catalogue/unitApi';
import { markApi } from '@/features/catalogue/markApi';
import { discountApi } from '@/features/discounts/discountApi';
import { tankApi } from '@/features/equipment/tankApi';
import { cameraApi } from '@/features/equipment/cameraApi';
import { dispenserPortApi } from '@/features/equipment/dispenserPortApi';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { orderApi } from '@/features/orders/orderApi';
import { testPrintApi } from '@/features/orders/testPrintApi';
import { shiftApi } from '@/features/shifts/shiftApi';
import { cardApi } from '@/features/clients/cardApi';
import { contractApi } from '@/features/contracts/contractApi';
import { userApi } from '@/features/users/userApi';
import { deviceConfigApi, type DeviceConfig } from '@/features/settings/deviceConfigApi';
import { syncApi } from '@/features/settings/syncApi';
import { csmsApi } from '@/features/ev/csmsApi';
import { csmsStationsApi } from '@/features/ev/csmsStationsApi';

afterEach(() => setTransport(null));

/** [what, the call, the command, the argument object the command receives] */
const CASES: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ['tanks', () => tankApi.getTanks(), 'get_tanks', {}],
  ['tank delete', () => tankApi.deleteTank('t1'), 'delete_tank', { params: { id: 't1' } }],
  ['taxes', () => taxApi.getTaxes(), 'get_taxes', {}],
  ['unit delete', () => unitApi.deleteUnit('u1'), 'delete_unit', { params: { id: 'u1' } }],
  ['marks', () => markApi.getMarks(), 'get_marks', {}],
  ['camera delete', () => cameraApi.deleteCamera('c1'), 'delete_camera', { params: { id: 'c1' } }],
  ['groups', () => groupApi.getGroups(), 'get_groups', {}],
  ['discount preview', () => discountApi.previewDiscount({ discount: {} as never, product_id: 'p', count: 2 }), 'preview_discount', { params: { discount: {}, product_id: 'p', count: 2 } }],
  ['port restore', () => dispenserPortApi.restoreDispenserPort('dp'), 'restore_dispenser_port', { params: { id: 'dp' } }],
  ['all ports', () => dispenserPortApi.getAllDispenserPorts(), 'get_all_dispenser_ports', {}],
  ['products page', () => productApi.getProductsPaginated({ first: 0, rows: 25, page: 1, sort_field: 'Name', sort_order: 'Asc', filters: {} }), 'get_products_paginated', { params: { first: 0, rows: 25, page: 1, sort_field: 'Name', sort_order: 'Asc', filters: {} } }],
  ['product restore', () => productApi.restoreProduct('p1'), 'restore_product', { params: { id: 'p1' } }],
  ['balances', () => productApi.calculateAllBalances(), 'calc_all_product_balance', {}],
  ['prices', () => productApi.getPrices('p1'), 'get_prices', { params: { id: 'p1' } }],
  ['summary totals, blank dates as null', () => dispenserApi.getSummaryTotalsByNozzle(' ', '2024-01-02T00:00:00Z'), 'get_summary_totals_by_nozzle', { params: { start_date: null, end_date: '2024-01-02T00:00:00Z' } }],
  ['nozzle read', () => dispenserApi.readAllTotals('n1'), 'read_all_totals', { params: { nozzle_id: 'n1' } }],
  ['nozzle operation', () => dispenserApi.stopFueling('n1'), 'stop_fueling', { params: { nozzle_id: 'n1' } }],
  ['price written', () => dispenserApi.writePrice('n1', 12500), 'write_price', { params: { nozzle_id: 'n1', price: 12500 } }],
  ['protocol capabilities', () => dispenserApi.getProtocolCapabilities('Shelf'), 'get_protocol_capabilities', { params: { protocol: 'Shelf' } }],
  ['dispenser error', () => dispenserApi.clearDispenserError('d1'), 'clear_error', { params: { id: 'd1' } }],
  ['dispenser history', () => orderApi.getOneDispenserHistory('d1', 5), 'get_history_orders', { params: { dispenser_id: 'd1', limit: 5 } }],
  ['sale order without client', () => orderApi.addSaleOrder(), 'add_sale_order', { params: { id: null } }],
  ['order item', () => orderApi.addOrderItem({ order_id: 'o', product_id: 'p', count: 1, price: null }), 'add_item_to_order', { params: { order_id: 'o', product_id: 'p', count: 1, price: null } }],
  ['order line removal', () => orderApi.removeOrderItem('o', 'i'), 'remove_order_item', { params: { order_id: 'o', order_item_id: 'i' } }],
  ['receipt on the default printer', () => orderApi.printReceiptByOrder('o', '58mm'), 'print_receipt_by_order', { params: { order_id: 'o', printer_width: '58mm' } }],
  ['printer pattern test (flat)', () => testPrintApi.pattern('XP-58'), 'test_pattern_print', { printerName: 'XP-58' }],
  ['current shift', () => shiftApi.getCurrentShift(), 'get_current_shift', {}],
  ['closed shift at', () => shiftApi.getClosedShiftAt('2024-01-01T10:00:00Z'), 'get_closed_shift_at', { params: { at: '2024-01-01T10:00:00Z' } }],
  ['close blockers', () => shiftApi.getCloseBlockers(), 'get_shift_close_blockers', {}],
  ['card', () => cardApi.getCardById('k'), 'get_card_by_id', { params: { id: 'k' } }],
  ['card by hardware id', () => cardApi.lookupCardByHwId('04AB'), 'lookup_card_by_hw_id', { params: { id: '04AB' } }],
  ['contract cars', () => contractApi.getContractCars(), 'get_cars', {}],
  ['contract price back to computed', () => contractApi.setContractPrice('k', null), 'set_contract_price', { params: { contract_id: 'k', price: null } }],
  ['contract payment removal', () => contractApi.removePaymentFromContract('pay'), 'remove_payment_from_contract', { params: { payment_id: 'pay' } }],
  ['contract report', () => contractApi.getContractReport('a', 'b'), 'get_contract_report', { params: { dateFrom: 'a', dateTo: 'b' } }],
  ['users', () => userApi.getUsers(), 'list_user', {}],
  ['password', () => userApi.changeUserPassword({ id: 'u', password: 'x' }), 'change_user_password', { params: { id: 'u', password: 'x' } }],
  ['image copy', () => productImageApi.copyImage('p', '/tmp/a.png'), 'copy_product_image', { params: { product_id: 'p', source_path: '/tmp/a.png' } }],
  ['image bytes', () => productImageApi.storeImage('p', 'a.png', 'iVBO'), 'store_product_image', { params: { product_id: 'p', file_name: 'a.png', data: 'iVBO' } }],
  ['device registration (flat)', () => deviceConfigApi.registerDevice('till', 'https://s', 'Co'), 'register_device', { deviceName: 'till', serverUrl: 'https://s', companyName: 'Co' }],
  ['device config update (flat)', () => deviceConfigApi.updateDeviceConfig({ csms_enabled: true } as DeviceConfig), 'update_device_config', { config: { csms_enabled: true } }],
  ['sync device id (flat)', () => syncApi.saveDeviceId('dev'), 'sync_save_device_id', { deviceId: 'dev' }],
  ['charging-service login (flat)', () => csmsApi.login({ csmsUrl: 'u', username: 'n', password: 'p' }), 'csms_login', { csmsUrl: 'u', username: 'n', password: 'p' }],
  ['connector price in UZS by default (flat)', () => csmsStationsApi.updatePricing('cp', 1, 125050), 'csms_update_connector_pricing', { chargePointId: 'cp', connectorId: 1, pricePerKwh: 125050, currency: 'UZS' }],
];

describe('API modules', () => {
  it.each(CASES)('%s sends its command with its arguments', async (_, call, cmd, args) => {
    // An empty reply in the command's own form.
    const t = new FakeTransport().answer(cmd, COMMANDS[cmd as CommandName]?.form === 'own' ? ok(null) : envelope(null));
    setTransport(t);
    await call();
    expect(t.calls).toEqual([{ cmd, args }]);
  });

  it('the sync status is read from the envelope, null without one', async () => {
    setTransport(new FakeTransport().answer('sync_get_status', envelope({ state: 'Connected', device_id: 'd' })));
    await expect(syncApi.getStatus()).resolves.toEqual({ state: 'Connected', device_id: 'd' });
    setTransport(new FakeTransport().answer('sync_get_status', envelope(null)));
    await expect(syncApi.getStatus()).resolves.toBeNull();
  });
});
