import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { EvHeldCharge, OrderEntity, OrderItemEntity, ProductEntity, RoleType, UserEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { setToastSink, type ToastMessage } from '@/app/toast';
import { FakeTransport, envelope, failure, ok } from '@/test/fakeTransport';
import { useProductStore } from '@/features/catalogue/productStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { OrderPanel } from '@/features/orders/OrderPanel';
import { useOrderColumns } from '@/features/orders/orderColumns';
import { RECOVERED_POUR_NOTE } from '@/features/orders/orderModel';
import { useEvHeldStore } from '@/features/sales/evHeld';
import { useUserStore } from '@/stores/userStore';

const panelProduct = (fields: Partial<ProductEntity> = {}) =>
  ({ id: 'p-water', name: 'Вода 0.5', short_name: 'Вода', product_type: 'Product', unit: null, bar_code: '4780000000017', article: '1', balance: 5, sale_price: 15000, income_price: 0, ...fields }) as ProductEntity;

const panelLine = (fields: Partial<OrderItemEntity> = {}): OrderItemEntity => ({
  id: 'line-1', order_id: 'o-1', product: panelProduct(), fueling_order: null, count: 1, price: 15000, discount: 0, cost: 15000, tax: 0, taxes: [], discounts: [], ...fields,
});

const panelOrder = (fields: Partial<OrderEntity> = {}): OrderEntity => ({
  id: 'o-1', order_type: 'Sale', d_created: '2024-05-01T10:00:00Z', d_move: null, summ: 15000, tax: 0, items: [panelLine()], payments: [], pictures: [],
  device_id: '', created_at: '', updated_at: '', version: 0, ...fields,
});

/** The panel's transport (the products answered) and products set; the toasts shown from now on. */
function panelStage(transport: FakeTransport): ToastMessage[] {
  const toasts: ToastMessage[] = [];
  setTransport(transport.answer('get_products', envelope([panelProduct()])));
  setToastSink((m) => toasts.push(m));
  useProductStore.setState({ products: [panelProduct()] });
  return toasts;
}

describe('the order panel', () => {
  let transport: FakeTransport;
  let toasts: ToastMessage[];
  beforeEach(() => {
    transport = new FakeTransport();
    toasts = panelStage(transport);
  });
  afterEach(() => {
    cleanup();
    setToastSink(null);
  });

  const show = (order: OrderEntity) => {
    useOrderStore.setState({ activeOrders: [order], selectedOrder: order, orders: [] });
    transport.answer('close_active_order', (args) => envelope({ ...order, d_move: '2024-05-01T10:05:00Z', payments: (args?.params as { payments: unknown[] }).payments }));
    render(<OrderPanel />);
  };
  const closeWith = async (label: string) => {
    fireEvent.click(screen.getByRole('button', { name: label }));
    fireEvent.click(await screen.findByRole('button', { name: 'Завершить заказ' }));
    await waitFor(() => expect(transport.commands()).toContain('close_active_order'));
    return (transport.calls.find((c) => c.cmd === 'close_active_order')?.args?.params as { payments: { payment_type: string; summ: number }[] }).payments;
  };

  it('closes a sale of 15 000 with the default amount as one cash payment', async () => {
    show(panelOrder());
    const payments = await closeWith('Добавить платеж и закрыть');
    expect(payments.map((p) => [p.payment_type, p.summ])).toEqual([['Cash', 15000]]);
    await waitFor(() => expect(toasts.map((t) => t.detail)).toContain('Заказ успешно закрыт'));
    expect(useOrderStore.getState().activeOrders).toEqual([]);
  });

  it('two entered payments complete the order and are both sent', async () => {
    show(panelOrder());
    const amount = screen.getByPlaceholderText('0.00');
    fireEvent.change(screen.getByLabelText('Тип оплаты'), { target: { value: 'CashlessCard' } });
    fireEvent.focus(amount);
    fireEvent.change(amount, { target: { value: '5000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Принять' }));
    fireEvent.focus(amount);
    fireEvent.change(amount, { target: { value: '10000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Принять' }));
    expect(screen.getByText('Оплата завершена')).toBeTruthy();
    const payments = await closeWith('Добавить платеж и закрыть');
    expect(payments.map((p) => [p.payment_type, p.summ])).toEqual([['CashlessCard', 5000], ['Cash', 10000]]);
  });

  it('an order of 0 closes with "Закрыть заказ" and no payments', async () => {
    show(panelOrder({ summ: 0, items: [] }));
    expect(screen.getByText('Товаров нет')).toBeTruthy();
    expect(await closeWith('Закрыть заказ')).toEqual([]);
  });

  it('a contract pour offers only the fuel card, and its fuel line cannot be edited while a shop line can', () => {
    const fuel = panelLine({ id: 'line-fuel', product: panelProduct({ id: 'p-92', name: 'АИ-92', product_type: 'FuelLiquid' }) });
    show(panelOrder({ order_type: 'ContractSaleDispenser', items: [fuel, panelLine()] }));
    const options = [...screen.getByLabelText<HTMLSelectElement>('Тип оплаты').options].map((o) => o.value);
    expect(options).toEqual(['CashlessFuel']);
    const lines = screen.getAllByTestId('order-line');
    expect(lines.map((l) => l.textContent?.includes('Нажмите, чтобы изменить количество'))).toEqual([false, true]);
  });

  it('the close is sent once while it is on its way, and a refusal shows the core\'s text and keeps the order open', async () => {
    show(panelOrder());
    const release = transport.hold('close_active_order');
    transport.answer('close_active_order', failure({ message: 'Shift is not open' }));
    const closeButton = screen.getByRole('button', { name: 'Добавить платеж и закрыть' });
    fireEvent.click(closeButton);
    const confirm = await screen.findByRole('button', { name: 'Завершить заказ' });
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    await waitFor(() => expect(closeButton.hasAttribute('disabled')).toBe(true));
    fireEvent.click(closeButton);
    release();
    await waitFor(() => expect(toasts.map((t) => t.detail)).toContain('Shift is not open'));
    expect(transport.commands().filter((c) => c === 'close_active_order')).toHaveLength(1);
    expect(useOrderStore.getState().activeOrders.map((o) => o.id)).toEqual(['o-1']);
    await waitFor(() => expect(closeButton.hasAttribute('disabled')).toBe(false));
  });

  it('a scanned barcode adds one unit; an unknown one is reported and adds nothing', async () => {
    show(panelOrder());
    transport.answer('add_item_to_order', envelope([panelOrder({ summ: 30000 }), panelProduct({ balance: 4 })]));
    // A scanner's keys come within a few milliseconds: the clock stands still while they are typed.
    const scan = (code: string) => {
      vi.useFakeTimers({ toFake: ['performance', 'setTimeout', 'clearTimeout'] });
      try {
        for (const key of [...code, 'Enter']) fireEvent.keyDown(document.body, { key });
      } finally {
        vi.useRealTimers();
      }
    };
    scan('4780000000017');
    await waitFor(() => expect(transport.commands()).toContain('add_item_to_order'));
    expect(transport.calls.find((c) => c.cmd === 'add_item_to_order')?.args?.params).toEqual({ order_id: 'o-1', product_id: 'p-water', count: 1, price: null });
    scan('9990000000000');
    expect(toasts.map((t) => t.detail)).toContain('Товар со штрих-кодом 9990000000000 не найден');
    expect(transport.commands().filter((c) => c === 'add_item_to_order')).toHaveLength(1);
  });
});

// An EV order whose charge the core holds: the service said 5 000 kWh, the last sound reading was
// 0.37 kWh, at 1 500 a kWh.
describe('a held EV line in the order panel', () => {
  let transport: FakeTransport;
  let toasts: ToastMessage[];
  const heldCharge: EvHeldCharge = {
    order_id: 'o-ev', fueling_order_id: 'fo-ev', transaction_id: 77, refused_kwh: 5000, checked_kwh: 0.37, code: 'energy_above_power',
    figures: { energy_kwh: 5000, power_kw: 22, seconds: 120 }, message: 'Станция сообщила 5000 кВт·ч',
  };
  const evLine = panelLine({
    id: 'line-ev', order_id: 'o-ev', product: panelProduct({ id: 'p-ev', name: 'Электроэнергия', product_type: 'Electricity' }), count: 0.37, price: 1500, cost: 555,
    fueling_order: { id: 'fo-ev', title: '', order_item_id: 'line-ev', nozzle_id: 'n-ev', d_created: '2026-12-31T01:00:00Z', d_move: null, volume: 0.37, amount: 555,
      preset_volume: 10, preset_amount: 0, preset_type: 'Energy', fueling_type: 'Regular', csms_transaction_id: 77, energy_kwh: 0.37, unit_price: 1500 },
  });
  const evOrder = panelOrder({ id: 'o-ev', order_type: 'SaleDispenser', summ: 555, items: [evLine] });
  const showAs = (roles: RoleType[]) => {
    useUserStore.setState({ currentUser: { id: 'u-1', username: 'op', roles } as unknown as UserEntity });
    useEvHeldStore.setState({ held: [heldCharge] });
    useOrderStore.setState({ activeOrders: [evOrder], selectedOrder: evOrder, orders: [] });
    render(<OrderPanel />);
  };
  beforeEach(() => {
    transport = new FakeTransport().answer('ev_held_charges', envelope([heldCharge]));
    toasts = panelStage(transport);
  });
  afterEach(() => {
    cleanup();
    setToastSink(null);
    useUserStore.setState({ currentUser: null });
    useEvHeldStore.setState({ held: [] });
  });

  it.each<[string, RoleType[], boolean]>([
    ['an Operator', ['Operator'], false],
    ['a Seller', ['Seller'], false],
    ['a Manager', ['Manager'], true],
    ['an Administrator', ['Administrator'], true],
  ])('for %s the line says it is held, its delete says why it stays, and the settlement is offered only to a Manager or an Administrator', (_name, roles, settles) => {
    showAs(roles);
    const line = screen.getByTestId('ev-held-line');
    expect(line.textContent).toContain('Зарядка задержана. Последнее проверенное показание: 0,37 кВт·ч');
    expect(line.textContent?.includes('Менеджер или администратор рассчитывает её')).toBe(!settles);
    expect(screen.getByTestId('order-line').textContent).not.toContain('Нажмите, чтобы изменить количество');
    fireEvent.click(within(line).getByRole('button', { name: 'Удалить' }));
    const why = 'Строку задержанной зарядки нельзя удалить: сначала менеджер или администратор рассчитывает зарядку';
    expect(screen.getByTestId('ev-held-delete-why').textContent).toBe(why);
    expect(toasts.map((t) => t.detail)).toContain(why);
    expect(transport.commands()).not.toContain('remove_order_item');
    expect(Boolean(screen.queryByTestId('ev-settle'))).toBe(settles);
  });

  it.each<[string, 'last_checked' | 'zero', string, string]>([
    ['at the last checked figure', 'last_checked', 'ev-settle-last-checked', 'Зарядка будет оплачена по 0,37 кВт·ч на сумму 555 сум. Показание станции 5\u00a0000,00 кВт·ч останется в записи'],
    ['at 0', 'zero', 'ev-settle-zero', 'Зарядка будет закрыта на 0 кВт·ч без оплаты. Показание станции 5\u00a0000,00 кВт·ч останется в записи'],
  ])('a Manager settles it %s after a confirmation, sent once however often it is clicked, and reads the answer in words', async (_name, at, choice, confirmText) => {
    transport.answer('ev_settle_held_charge', ok('Зарядка рассчитана'));
    showAs(['Manager']);
    fireEvent.click(screen.getByTestId('ev-settle'));
    expect(screen.getByTestId('ev-settle-last-checked').textContent).toBe('По последнему проверенному показанию 0,37 кВт·ч');
    fireEvent.click(screen.getByTestId(choice));
    const confirm = await screen.findByRole('alertdialog');
    expect(confirm.textContent).toContain(confirmText);
    expect(transport.commands()).not.toContain('ev_settle_held_charge');
    transport.answer('ev_held_charges', envelope([]));
    const release = transport.hold('ev_settle_held_charge');
    fireEvent.click(within(confirm).getByRole('button', { name: 'Рассчитать' }));
    fireEvent.click(within(confirm).getByRole('button', { name: 'Рассчитать' }));
    release();
    await waitFor(() => expect(toasts.map((t) => t.detail)).toContain('Зарядка рассчитана, заказ можно закрыть'));
    expect(transport.calls.filter((c) => c.cmd === 'ev_settle_held_charge').map((c) => c.args)).toEqual([{ orderId: 'o-ev', at }]);
    await waitFor(() => expect(screen.queryByTestId('ev-held-line')).toBeNull());
  });

  it('a settlement the core refuses is said in words and leaves the choice open', async () => {
    transport.answer('ev_settle_held_charge', { ok: false, value: 'validation_error.Зарядка заказа не задержана: рассчитывать по проверенному показанию или по 0 нечего' });
    showAs(['Administrator']);
    fireEvent.click(screen.getByTestId('ev-settle'));
    fireEvent.click(screen.getByTestId('ev-settle-zero'));
    fireEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Рассчитать' }));
    const words = 'Зарядка уже не задержана: её рассчитали или она завершилась';
    expect((await screen.findByTestId('ev-settle-failure')).textContent).toBe(words);
    expect(toasts.map((t) => t.detail)).toContain(words);
    // The choice comes back as the confirmation's dialog gives way to it.
    expect(await screen.findByTestId('ev-settle-zero')).toBeTruthy();
  });
});

describe('the order list', () => {
  afterEach(cleanup);

  function TypeCell({ order }: { order: OrderEntity }) {
    const column = useOrderColumns().find((c) => c.key === 'order_type');
    return <div data-testid="cell">{column?.render?.(order)}</div>;
  }

  it.each([
    ['a pour recovered from the totaliser carries its badge', RECOVERED_POUR_NOTE, true],
    ['any other note stays an icon', 'налив без чека', false],
  ])('%s', (_n, comment, recovered) => {
    render(<TypeCell order={panelOrder({ order_type: 'SaleDispenser', comment })} />);
    const badge = screen.queryByTestId('order-recovered-pour');
    if (recovered) {
      expect(badge?.textContent).toBe('По счётчику колонки');
      expect(badge?.getAttribute('title')).toBe(RECOVERED_POUR_NOTE);
    } else {
      expect(badge).toBeNull();
      expect(screen.getByTestId('cell').querySelector('.pi-comment')?.getAttribute('title')).toBe(comment);
    }
  });
});
