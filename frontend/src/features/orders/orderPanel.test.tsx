import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { OrderEntity, OrderItemEntity, ProductEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { setToastSink, type ToastMessage } from '@/app/toast';
import { FakeTransport, envelope, failure } from '@/test/fakeTransport';
import { useProductStore } from '@/features/catalogue/productStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { OrderPanel } from '@/features/orders/OrderPanel';
import { useOrderColumns } from '@/features/orders/orderColumns';
import { RECOVERED_POUR_NOTE } from '@/features/orders/orderModel';

const panelProduct = (fields: Partial<ProductEntity> = {}) =>
  ({ id: 'p-water', name: 'Вода 0.5', short_name: 'Вода', product_type: 'Product', unit: null, bar_code: '4780000000017', article: '1', balance: 5, sale_price: 15000, income_price: 0, ...fields }) as ProductEntity;

const panelLine = (fields: Partial<OrderItemEntity> = {}): OrderItemEntity => ({
  id: 'line-1', order_id: 'o-1', product: panelProduct(), fueling_order: null, count: 1, price: 15000, discount: 0, cost: 15000, tax: 0, taxes: [], discounts: [], ...fields,
});

const panelOrder = (fields: Partial<OrderEntity> = {}): OrderEntity => ({
  id: 'o-1', order_type: 'Sale', d_created: '2024-05-01T10:00:00Z', d_move: null, summ: 15000, tax: 0, items: [panelLine()], payments: [], pictures: [],
  device_id: '', created_at: '', updated_at: '', version: 0, ...fields,
});

describe('the order panel', () => {
  let transport: FakeTransport;
  let toasts: ToastMessage[];
  beforeEach(() => {
    transport = new FakeTransport().answer('get_products', envelope([panelProduct()]));
    setTransport(transport);
    toasts = [];
    setToastSink((m) => toasts.push(m));
    useProductStore.setState({ products: [panelProduct()] });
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
