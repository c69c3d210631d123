import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FuelingOrderEntity, OrderEntity, OrderItemEntity, OrderType, ProductEntity } from '@/api/records';
import { evCharging, evReceiptRows } from '@/features/orders/EvReceiptBlock';
import { formatListDate } from '@/lib/format';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, expectSends, failure } from '@/test/fakeTransport';
import { dispatchEvent } from '@/events/dispatch';
import { BarcodeReader, isTypingTarget } from '@/features/orders/barcodeReader';
import { orderFilterOf } from '@/features/orders/orderFilters';
import { followOrderEvents, useOrderFrameStore, useOrderStore, useTestPrintStore } from '@/features/orders/orderStore';
import { discountLabel, paymentTypeLabel } from '@/features/orders/orderTexts';
import { visibleRows } from '@/features/orders/ProductPicker';
import { useRecentShifts } from '@/features/orders/useRecentShifts';
import { renderHook, waitFor } from '@testing-library/react';
import {
  closingPayments, defaultPaymentType, earliestReceived, incomeRights, isEditableLine, mergeActiveOrder, newPayment, newestFirst,
  offeredPaymentTypes, paymentsComplete, productsForOrder, quantityEdit, receivedDateRefusal, settlement,
} from '@/features/orders/orderModel';

function orderProduct(fields: Partial<ProductEntity> = {}): ProductEntity {
  return {
    id: 'p-water', name: 'Вода 0.5', short_name: 'Вода', product_type: 'Product', unit: null, bar_code: '4780000000017', article: '100',
    balance: 5, group: null, device_id: '', prices: [], discounts: [], taxes: [], sale_price: 15000, income_price: 9000, outcome_price: 0,
    created_at: '', updated_at: '', deleted_at: null, version: 1, image_paths: [], ...fields,
  };
}

function orderLine(fields: Partial<OrderItemEntity> = {}): OrderItemEntity {
  return {
    id: 'line-1', order_id: 'o-1', product: orderProduct(), fueling_order: null, count: 1, price: 15000, discount: 0, cost: 15000, tax: 0,
    taxes: [], discounts: [], base_price: null, ...fields,
  };
}

function saleOrder(fields: Partial<OrderEntity> = {}): OrderEntity {
  return {
    id: 'o-1', order_type: 'Sale', d_created: '2024-05-01T10:00:00Z', d_move: null, summ: 0, tax: 0, discard: null, comment: null,
    client: null, items: [], fueling_order_item_id: null, payments: [], pictures: [], device_id: '', created_at: '', updated_at: '',
    deleted_at: null, version: 0, ...fields,
  };
}

describe('the quantity dialog sends the difference', () => {
  const plain = { income: false, editPrice: false };
  const receipt = { income: true, editPrice: true };
  it.each([
    ['3 → 5 adds 2', 3, 100, 5, 100, plain, { kind: 'add', count: 2, price: null }],
    ['0.1 → 0.3 adds exactly 0.2', 0.1, 100, 0.3, 100, plain, { kind: 'add', count: 0.2, price: null }],
    ['5 → 3 takes 2 away', 5, 100, 3, 100, plain, { kind: 'add', count: -2, price: null }],
    ['3 → 0 removes the line', 3, 100, 0, 100, plain, { kind: 'remove' }],
    ['a negative count removes the line', 3, 100, -1, 100, plain, { kind: 'remove' }],
    ['3 → 3 with a new receipt price sets the price', 3, 100, 3, 120, receipt, { kind: 'price', price: 120 }],
    ['a new count and price on a receipt send both', 3, 100, 4, 120, receipt, { kind: 'add', count: 1, price: 120 }],
    ['a price without the right is not sent', 3, 100, 3, 120, { income: true, editPrice: false }, { kind: 'none' }],
    ['a price on a sale is never sent', 3, 100, 3, 120, { income: false, editPrice: true }, { kind: 'none' }],
    ['nothing changed', 3, 100, 3, 100, receipt, { kind: 'none' }],
  ] as const)('%s', (_name, c0, p0, c1, p1, opts, expected) => {
    expect(quantityEdit(c0, p0, c1, p1, opts)).toEqual(expected);
  });
});

describe('goods receipt rights and received date', () => {
  it.each([
    ['an administrator has every right and no limit', ['Administrator'], {}, { editPrice: true, backdate: true, maxDays: null }],
    ['a manager likewise', ['Manager'], { income_backdate_max_days: 3 }, { editPrice: true, backdate: true, maxDays: null }],
    ['a seller follows the configuration', ['Seller'], { income_price_edit_allowed: true, income_backdate_allowed: true, income_backdate_max_days: 10 }, { editPrice: true, backdate: true, maxDays: 10 }],
    ['missing days count as 1', ['Seller'], {}, { editPrice: false, backdate: false, maxDays: 1 }],
    ['0 days clamp to 1', ['Operator'], { income_backdate_max_days: 0 }, { editPrice: false, backdate: false, maxDays: 1 }],
    ['negative days clamp to 1', ['Operator'], { income_backdate_max_days: -5 }, { editPrice: false, backdate: false, maxDays: 1 }],
    ['1000 days clamp to 365', ['Operator'], { income_backdate_max_days: 1000 }, { editPrice: false, backdate: false, maxDays: 365 }],
  ] as const)('%s', (_name, roles, config, expected) => {
    expect(incomeRights(roles, config)).toEqual(expected);
  });

  const now = new Date('2024-05-10T12:00:00Z');
  const earliest = earliestReceived('2024-05-10T08:00:00Z', 2);
  it.each([
    ['6 minutes ahead is refused', 6 * 60_000, 'validation_error.income_date_in_future'],
    ['4 minutes ahead is sent', 4 * 60_000, null],
    ['exactly 300 s ahead is sent', 300_000, null],
    ['300 s and 1 ms ahead is refused', 300_001, 'validation_error.income_date_in_future'],
    ['a date within the allowed days is sent', -2 * 86_400_000, null],
    ['a date before the allowed days is refused', -3 * 86_400_000, 'validation_error.income_backdate_too_old'],
  ] as const)('%s', (_name, offset, refusal) => {
    expect(receivedDateRefusal(new Date(now.getTime() + offset), now, earliest)).toBe(refusal);
  });

  it('without a limit no past date is refused', () => {
    expect(receivedDateRefusal(new Date('2001-01-01T00:00:00Z'), now, earliestReceived('2024-05-10T08:00:00Z', null))).toBeNull();
  });
});

describe('payments', () => {
  it.each([
    ['cash 10 000 and card 5 000 cover 15 000', 15000, [10000, 5000], true],
    ['14 999.995 counts as 15 000', 15000, [14999.995], true],
    ['14 999.99 leaves 0.01 to pay', 15000, [14999.99], false],
    ['0.1 + 0.2 cover 0.3', 0.3, [0.1, 0.2], true],
    ['text amounts are read as numbers', 100, ['60', '40'], true],
    ['no payments never complete', 0, [], false],
  ] as const)('%s', (_name, summ, amounts, complete) => {
    expect(paymentsComplete(summ, amounts.map((summ) => ({ summ })))).toBe(complete);
  });

  it('the close adds the typed amount as one more payment, except for a plain close', () => {
    const shop = saleOrder({ summ: 15000 });
    expect(closingPayments(shop, [], 'Cash', 15000)).toEqual([newPayment('Cash', 15000)]);
    const card = newPayment('CashlessCard', 5000);
    expect(closingPayments(shop, [card], 'Cash', 10000)).toEqual([card, newPayment('Cash', 10000)]);
    expect(closingPayments(shop, [card, newPayment('Cash', 10000)], 'Cash', 0)).toHaveLength(2);
    expect(closingPayments(saleOrder({ summ: 0 }), [], 'Cash', 500)).toEqual([]);
    expect(closingPayments(saleOrder({ summ: 800, order_type: 'WriteOff' }), [], 'Cash', 800)).toEqual([]);
  });

  it('a contract pour is offered and defaults to the fuel card only; everything else to cash', () => {
    expect(offeredPaymentTypes('ContractSaleDispenser')).toEqual(['CashlessFuel']);
    expect(defaultPaymentType('ContractSaleDispenser')).toBe('CashlessFuel');
    expect(defaultPaymentType('Sale')).toBe('Cash');
    expect(offeredPaymentTypes('Sale')[0]).toBe('Unknown');
    expect(offeredPaymentTypes('Sale')).toHaveLength(9);
    expect(newPayment('Cash', 10)).toEqual({ payment_type: 'Cash', summ: 10, delivery: 0, transaction: '', ticket: '', data: '', card_id: null });
  });

  it.each([
    ['paid more: change', 18500, 20000, { kind: 'change', amount: 1500 }],
    ['paid less: to pay', 18500, 10000, { kind: 'to_pay', amount: 8500 }],
    ['paid exactly: no change', 18500, 18500, { kind: 'change', amount: 0 }],
  ] as const)('summary settlement when %s', (_name, total, paid, expected) => {
    expect(settlement(total, paid)).toEqual(expected);
  });

  it('labels payment types by their catalogue texts', () => {
    expect(paymentTypeLabel('CashlessCard')).toBe('Безналичная карта');
    expect(paymentTypeLabel('')).toBe('Неизвестно');
  });
});

describe('lines and products of an order', () => {
  const fuel = orderProduct({ id: 'p-ai92', product_type: 'FuelLiquid' });
  it.each<[string, OrderType, ProductEntity | null, boolean]>([
    ['the fuel line of a pour', 'SaleDispenser', fuel, false],
    ['the fuel line of a contract pour', 'ContractSaleDispenser', fuel, false],
    ['a shop line of a pour', 'SaleDispenser', orderProduct(), true],
    ['fuel on a goods receipt', 'Income', fuel, true],
    ['a line without product', 'Sale', null, true],
  ])('%s editable: %s', (_name, type, product, editable) => {
    expect(isEditableLine({ order_type: type }, { product })).toBe(editable);
  });

  it('offers shop goods on sales, everything on receipts, fuel on supplier returns only to managers', () => {
    const service = orderProduct({ id: 'p-wash', product_type: 'Service' });
    const all = [fuel, orderProduct(), service];
    const ids = (list: ProductEntity[]) => list.map((p) => p.id);
    expect(ids(productsForOrder(all, 'Sale', ['Seller']))).toEqual(['p-water', 'p-wash']);
    expect(ids(productsForOrder(all, 'Income', ['Seller']))).toEqual(['p-ai92', 'p-water', 'p-wash']);
    expect(ids(productsForOrder(all, 'Outcome', ['Seller']))).toEqual(['p-water', 'p-wash']);
    expect(ids(productsForOrder(all, 'Outcome', ['Manager']))).toEqual(['p-ai92', 'p-water', 'p-wash']);
  });

  it.each([
    ['the top of a long list', 1000, 0, [0, 9]],
    ['the middle, five rows drawn beyond each side', 1000, 8000, [95, 109]],
    ['a short list whole', 3, 0, [0, 3]],
    ['an empty list', 0, 400, [0, 0]],
  ] as const)('the picker draws %s', (_name, count, scrollTop, range) => {
    expect(visibleRows(count, scrollTop)).toEqual(range);
  });

  it.each([
    ['plain', { name: 'Акция', value: 1500 }, 'Акция = −1 500 сум'],
    ['per unit above a money bound', { name: 'x', value: 200, unit_type: 'MoneyPrice', rate: 100, bound: 50000, bound_type: 'Money', only_above_bound: true, applied_count: 2 }, 'сверх 50 000 сум: 2 л × 100 = −200 сум'],
    ['percent of the line', { name: 'x', value: 500, unit_type: 'Percent', rate: 5, only_above_bound: false }, '5 % от суммы позиции = −500 сум'],
    ['every n-th unit', { name: 'x', value: 15000, unit_type: 'Count', rate: 3, only_above_bound: false }, 'каждая 3-я единица бесплатно = −15 000 сум'],
  ] as const)('discount label: %s', (_name, d, text) => {
    const label = discountLabel({ order_item_id: 'l', only_above_bound: false, ...d }, 'л');
    expect(label.replace(/\u00a0/g, ' ')).toBe(text);
  });
});

describe('the active orders', () => {
  it('sorts newest first, cutting times to milliseconds and then by text and id', () => {
    const list = [
      saleOrder({ id: 'a', d_created: '2024-05-01T10:00:00.000100Z' }),
      saleOrder({ id: 'b', d_created: '2024-05-01T10:00:00.000900Z' }),
      saleOrder({ id: 'c', d_created: '2024-05-01T11:00:00Z' }),
      saleOrder({ id: 'd', d_created: 'not a time' }),
    ];
    expect([...list].sort(newestFirst).map((o) => o.id)).toEqual(['c', 'b', 'a', 'd']);
  });

  it('an event keeps an unchanged copy, replaces a changed one in place and appends an unknown one', () => {
    const withLine = saleOrder({ summ: 15000, items: [orderLine()] });
    const list = [saleOrder({ id: 'o-0' }), withLine];
    expect(mergeActiveOrder(list, { ...withLine, comment: 'only the comment' })).toBe(list);
    const paid = mergeActiveOrder(list, { ...withLine, summ: 30000 });
    expect(paid.map((o) => [o.id, o.summ])).toEqual([['o-0', 0], ['o-1', 30000]]);
    expect(mergeActiveOrder(list, saleOrder({ id: 'o-2' })).map((o) => o.id)).toEqual(['o-0', 'o-1', 'o-2']);
    expect(mergeActiveOrder(list, saleOrder({ id: null }))).toBe(list);
    const pour = saleOrder({ items: [orderLine({ fueling_order: { volume: 1000, amount: 12000 } as never })] });
    const poured = mergeActiveOrder([pour], saleOrder({ items: [orderLine({ fueling_order: { volume: 1500, amount: 18000 } as never })] }));
    expect(poured).not.toBe([pour]);
    expect(poured[0]?.items[0]?.fueling_order?.volume).toBe(1500);
  });
});

describe('the keyboard-wedge reader', () => {
  let clock = 0;
  const field = document.createElement('input');
  const typed = (reader: BarcodeReader, text: string, gap: number, target: EventTarget | null = document.body) => {
    const taken: boolean[] = [];
    for (const key of [...text, 'Enter']) {
      clock += gap;
      taken.push(reader.key({ key, target, preventDefault: () => undefined }));
    }
    return taken;
  };
  beforeEach(() => {
    vi.useFakeTimers();
    clock = 1000;
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['13 digits 10 ms apart give one code', '4780000000017', 10, document.body, ['4780000000017']],
    ['keys 60 ms apart give nothing', '4780000000017', 60, document.body, []],
    ['typing into a text field never scans', '4780000000017', 10, field, []],
    ['a code under 6 characters is ignored', '12345', 10, document.body, []],
    ['6 characters are enough', '123456', 10, document.body, ['123456']],
  ] as const)('%s', (_name, text, gap, target, codes) => {
    const seen: string[] = [];
    const reader = new BarcodeReader({ onCode: (c) => seen.push(c), now: () => clock });
    typed(reader, text, gap, target);
    expect(seen).toEqual(codes);
  });

  it('drops the collected text 100 ms after the last key and shows it meanwhile', () => {
    const seen: string[] = [];
    const progress: string[] = [];
    const reader = new BarcodeReader({ onCode: (c) => seen.push(c), onProgress: (p) => progress.push(p), now: () => clock });
    for (const key of '478000') {
      clock += 5;
      reader.key({ key, target: null, preventDefault: () => undefined });
    }
    expect(progress.at(-1)).toBe('478000');
    vi.advanceTimersByTime(100);
    expect(progress.at(-1)).toBe('');
    clock += 20;
    expect(reader.key({ key: 'Enter', target: null, preventDefault: () => undefined })).toBe(false);
    expect(seen).toEqual([]);
  });

  it.each([
    ['input without type', () => document.createElement('input'), true],
    ['search field', () => Object.assign(document.createElement('input'), { type: 'search' }), true],
    ['checkbox', () => Object.assign(document.createElement('input'), { type: 'checkbox' }), false],
    ['text area', () => document.createElement('textarea'), true],
    ...(['true', ''] as const).map((mark) => [`element marked contenteditable="${mark}"`, () => {
      const div = document.createElement('div');
      div.setAttribute('contenteditable', mark);
      return div;
    }, true] as const),
    ['element marked contenteditable="false"', () => {
      const div = document.createElement('div');
      div.setAttribute('contenteditable', 'false');
      return div;
    }, false],
    ['button', () => document.createElement('button'), false],
  ] as const)('a key aimed at a %s belongs to it', (_name, make, typing) => {
    expect(isTypingTarget(make())).toBe(typing);
  });
});

describe('the order store', () => {
  let transport: FakeTransport;
  beforeEach(() => {
    transport = new FakeTransport();
    setTransport(transport);
    useOrderStore.setState({ activeOrders: [], orders: [], selectedOrder: null, ordersSheetActiveOrderId: null, error: null });
  });

  it('a new sale order becomes the selection; closing it moves it from the active list to the order list', async () => {
    const created = saleOrder({ id: 'o-new', d_created: '2024-05-02T10:00:00Z' });
    transport
      .answer('add_sale_order', envelope('o-new'))
      .answer('get_active_orders', envelope([saleOrder({ id: 'o-old' }), created]))
      .answer('close_active_order', envelope({ ...created, d_move: '2024-05-02T10:05:00Z' }));
    await useOrderStore.getState().addSaleOrder(null);
    const s = useOrderStore.getState();
    expect(s.activeOrders.map((o) => o.id)).toEqual(['o-new', 'o-old']);
    expect(s.selectedOrder?.id).toBe('o-new');
    useOrderStore.getState().openOrdersSheet('o-new');
    await useOrderStore.getState().closeActiveOrder({ order_id: 'o-new', payments: [newPayment('Cash', 0)] });
    const after = useOrderStore.getState();
    expect(after.activeOrders.map((o) => o.id)).toEqual(['o-old']);
    expect(after.orders[0]?.d_move).toBe('2024-05-02T10:05:00Z');
    expect(after.selectedOrder?.d_move).toBe('2024-05-02T10:05:00Z');
    expect(after.ordersSheetActiveOrderId).toBeNull();
    expect(transport.calls.find((c) => c.cmd === 'add_sale_order')?.args).toEqual({ params: { id: null } });
  });

  it('an added item replaces the order everywhere and a failed close keeps it open', async () => {
    const order = saleOrder();
    useOrderStore.setState({ activeOrders: [order], orders: [order], selectedOrder: order });
    const updated = saleOrder({ summ: 15000, items: [orderLine()] });
    transport
      .answer('add_item_to_order', envelope([updated, orderProduct({ balance: 4 })]))
      .answer('close_active_order', failure({ message: 'Payments sum (0) must equal order total (15000)' }));
    await useOrderStore.getState().addItem({ order_id: 'o-1', product_id: 'p-water', count: 1, price: null });
    const s = useOrderStore.getState();
    expect([s.activeOrders[0]?.summ, s.orders[0]?.summ, s.selectedOrder?.summ]).toEqual([15000, 15000, 15000]);
    await expect(useOrderStore.getState().closeActiveOrder({ order_id: 'o-1', payments: [] })).rejects.toThrow('Payments sum (0) must equal order total (15000)');
    expect(useOrderStore.getState().activeOrders.map((o) => o.id)).toEqual(['o-1']);
    expect(useOrderStore.getState().error).toBe('Payments sum (0) must equal order total (15000)');
  });

  it('a second close of an order while the first is on its way sends nothing and gets the same answer', async () => {
    const order = saleOrder({ summ: 15000 });
    useOrderStore.setState({ activeOrders: [order], selectedOrder: order });
    const release = transport.hold('close_active_order');
    transport.answer('close_active_order', envelope({ ...order, d_move: '2024-05-01T10:05:00Z' }));
    const dto = { order_id: 'o-1', payments: [newPayment('Cash', 15000)] };
    const first = useOrderStore.getState().closeActiveOrder(dto);
    const second = useOrderStore.getState().closeActiveOrder(dto);
    release();
    const [a, b] = await Promise.all([first, second]);
    expect(a).toBe(b);
    expect(transport.commands().filter((c) => c === 'close_active_order')).toHaveLength(1);
    // Once answered, a new close is sent again (and refused by the core here).
    transport.answer('close_active_order', failure({ message: 'Order already closed' }));
    await expect(useOrderStore.getState().closeActiveOrder(dto)).rejects.toThrow('Order already closed');
    expect(transport.commands().filter((c) => c === 'close_active_order')).toHaveLength(2);
  });

  it.each([
    ['a sale', saleOrder({ d_received: '2024-04-01T08:00:00Z' }), envelope({ id: 's-1' }), null, false],
    ['a goods receipt without a received date', saleOrder({ order_type: 'Income' }), envelope({ id: 's-1' }), null, false],
    ['a goods receipt dated into a closed shift', saleOrder({ order_type: 'Income', d_received: '2024-04-01T08:00:00Z' }), envelope({ id: 's-1' }), 's-1', true],
    ['a goods receipt in no closed shift', saleOrder({ order_type: 'Income', d_received: '2024-04-01T08:00:00Z' }), envelope(null), null, true],
    ['a failed question', saleOrder({ order_type: 'Income', d_received: '2024-04-01T08:00:00Z' }), failure({ message: 'db locked' }), null, true],
  ])('the closed shift of %s', async (_name, order, answer, shiftId, asked) => {
    transport.answer('get_closed_shift_at', answer);
    const shift = await useOrderStore.getState().closedShiftFor(order);
    expect(shift?.id ?? null).toBe(shiftId);
    expect(transport.calls.filter((c) => c.cmd === 'get_closed_shift_at').map((c) => c.args)).toEqual(asked ? [{ params: { at: '2024-04-01T08:00:00Z' } }] : []);
  });

  it('refuses a line removal without a selection and a goods receipt without a client, sending nothing', async () => {
    await expect(useOrderStore.getState().removeItem('line-1')).rejects.toThrow('No order selected');
    await expect(useOrderStore.getState().addIncomeOrder(null)).rejects.toThrow('clientId is required for addIncomeOrder');
    expect(transport.calls).toEqual([]);
  });

  it('follows the core\'s order events', async () => {
    const stop = followOrderEvents();
    try {
      await dispatchEvent('HubEvent', { ActiveOrder: saleOrder({ id: 'o-pour', order_type: 'SaleDispenser', summ: 12000 }) });
      await dispatchEvent('HubEvent', { Dispenser: { id: 'd-1' } });
      expect(useOrderStore.getState().activeOrders.map((o) => [o.id, o.summ])).toEqual([['o-pour', 12000]]);
    } finally {
      stop();
    }
  });

  it('pages the order list and sends the filters as the core reads them', async () => {
    transport.answer('get_orders', envelope({ items: [saleOrder()], page: 2, count: 30, limit: 25, pageCount: 2 }));
    await useOrderStore.getState().setFilters(orderFilterOf({ id: ' 1f2e ', order_type: 'Income', company: '' }, new Date()));
    await useOrderStore.getState().changePage(2);
    const sent = transport.calls.filter((c) => c.cmd === 'get_orders').map((c) => c.args?.params);
    expect(sent[0]).toMatchObject({ first: 0, page: 1, rows: 25, sort_field: 'DCreated', sort_order: 'Desc' });
    expect(sent[0]).toMatchObject({ filters: { id: '1f2e', order_type: 'Income', company: null, client_id: null, d_move: null, include_deleted: null } });
    expect(sent[1]).toMatchObject({ first: 25, page: 2 });
    expect(useOrderStore.getState().pagination).toEqual({ page: 2, count: 30, limit: 25, pageCount: 2 });
  });
});

describe('the order filter', () => {
  const now = new Date('2024-05-10T12:00:00Z');
  it('sends an empty id as null and a period from the start of the first day to the end of the last', () => {
    const f = orderFilterOf({ id: '', from: '2024-05-01', to: '2024-05-03', include_deleted: false }, now);
    expect(f.id).toBeNull();
    expect(f.include_deleted).toBeNull();
    expect(f.d_move).toEqual([new Date(2024, 4, 1, 0, 0, 0, 0).toISOString(), new Date(2024, 4, 3, 23, 59, 59, 999).toISOString()]);
  });

  it('a shift still open ends now', () => {
    const f = orderFilterOf({ shift_id: 's', shift: { d_open: '2024-05-10T06:00:00Z', d_close: null }, include_deleted: true }, now);
    expect(f.d_move).toEqual(['2024-05-10T06:00:00.000Z', '2024-05-10T12:00:00.000Z']);
    expect(f.include_deleted).toBe(true);
  });
});

describe('the EV block of a receipt', () => {
  const session = (fields: Partial<FuelingOrderEntity>): FuelingOrderEntity => ({
    id: 'f-ev', title: 'EV', order_item_id: 'line-1', nozzle_id: 'n-ev', d_created: '2026-03-01T10:00:00+00:00', d_move: null,
    volume: 0, amount: 0, preset_volume: 0, preset_amount: 0, preset_type: 'Volume', fueling_type: 'Regular', unit_price: 0, ...fields,
  });
  const start = formatListDate('2026-03-01T10:00:00+00:00');
  it.each([
    {
      label: 'a finished session',
      fields: {
        d_move: '2026-03-01T11:05:30+00:00', energy_kwh: 22.5, power_kw: 11.04, soc_start: 20, soc_percent: 80, preset_soc: 90,
        csms_transaction_id: 77,
      },
      rows: [
        ['ev.start', start], ['ev.end', formatListDate('2026-03-01T11:05:30+00:00')], ['ev.duration', '1 ч 5 мин'],
        ['ev.battery', '20% → 80%'], ['ev.target_soc', '90%'], ['ev.energy', '22,50 кВт·ч'], ['ev.transaction', '#77'],
      ],
    },
    {
      label: 'still charging: the power, no end',
      fields: { energy_kwh: 3.2, power_kw: 11.04, soc_start: 15 },
      rows: [['ev.start', start], ['ev.battery', '15% (нач.)'], ['ev.energy', '3,20 кВт·ч'], ['ev.power', '11,0 кВт']],
    },
    {
      label: 'under an hour, only the end level known, no power reading',
      fields: { d_move: '2026-03-01T10:45:00+00:00', csms_transaction_id: 5, soc_percent: 64, power_kw: 0 },
      rows: [
        ['ev.start', start], ['ev.end', formatListDate('2026-03-01T10:45:00+00:00')], ['ev.duration', '45 мин'],
        ['ev.battery', '64%'], ['ev.transaction', '#5'],
      ],
    },
  ])('$label', ({ fields, rows }) => {
    expect(evReceiptRows(session(fields))).toEqual(rows);
  });

  it('takes the first charging line and leaves other orders without a block', () => {
    const fuel = orderLine({ fueling_order: session({ nozzle_id: 'n-fuel', volume: 10 }) });
    const ev = orderLine({ id: 'line-2', fueling_order: session({ id: 'f-2', energy_kwh: 0 }) });
    const order = saleOrder({ items: [orderLine(), fuel] });
    expect(evCharging(order)).toBeNull();
    expect(evCharging({ ...order, items: [fuel, ev] })?.id).toBe('f-2');
  });
});

describe('the shifts offered by the order filter', () => {
  it.each([
    ['the core\'s list', envelope({ items: [{ id: 's-2' }, { id: 's-1' }], page: 1, count: 2, limit: 50, pageCount: 1 }), ['s-2', 's-1'], null],
    ['a refusal', failure({ message: 'db locked' }), [], 'db locked'],
  ])('ask once the dialog opens and show %s', async (_name, answer, ids, error) => {
    const transport = new FakeTransport().answer('get_shifts', answer);
    setTransport(transport);
    const { result, rerender } = renderHook(({ open }) => useRecentShifts(open, null), { initialProps: { open: false } });
    expect(transport.calls).toEqual([]);
    rerender({ open: true });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.shifts.map((s) => s.id)).toEqual(ids);
    expect(result.current.error).toBe(error);
    expect(transport.calls.map((c) => c.args?.params)).toEqual([{ first: 0, rows: 50, page: 1, sort_field: 'DOpen', sort_order: 'Desc', filters: {} }]);
  });
});

describe('the client picker and the printer test page', () => {
  beforeEach(() => {
    useOrderFrameStore.setState({ loading: false, error: null });
    useTestPrintStore.setState({ loading: false, error: null });
  });

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>, () => boolean]>([
    ['the first 1000 clients by name', () => useOrderFrameStore.getState().getClients({ first: 0, rows: 1000, page: 1, sort_field: 'Name', sort_order: 'Asc', filters: {} }), 'get_clients', { rows: 1000, sort_field: 'Name', sort_order: 'Asc' }, () => useOrderFrameStore.getState().loading],
    ['an image on a system printer', () => useTestPrintStore.getState().usbImage('XP-80', '/tmp/logo.png', '80mm'), 'test_usb_image_print', { printer_name: 'XP-80', image_path: '/tmp/logo.png', printer_width: '80mm' }, () => useTestPrintStore.getState().loading],
    ['an image on a serial port', () => useTestPrintStore.getState().serialImage('/dev/ttyUSB0', '/tmp/logo.png', '58mm'), 'test_image_print', { port_name: '/dev/ttyUSB0', image_path: '/tmp/logo.png', printer_width: '58mm' }, () => useTestPrintStore.getState().loading],
    ['the checkerboard', () => useTestPrintStore.getState().pattern('XP-80'), 'test_pattern_print', { printerName: 'XP-80' }, () => useTestPrintStore.getState().loading],
  ])('%s: its command and arguments, loading while it runs', async (_name, action, cmd, args, loading) => {
    await expectSends(action, cmd, args, loading);
  });

  it('a failed test keeps the core\'s text and raises it', async () => {
    setTransport(new FakeTransport().answer('test_pattern_print', failure({ message: 'Printer not found: XP-80' })));
    await expect(useTestPrintStore.getState().pattern('XP-80')).rejects.toThrow('Printer not found: XP-80');
    expect(useTestPrintStore.getState().loading).toBe(false);
    expect(useTestPrintStore.getState().error).toContain('Printer not found: XP-80');
  });
});
