import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { FuelingOrderEntity, OrderEntity, OrderItemEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, failure } from '@/test/fakeTransport';
import { DispenserHistorySheet, openDispenserHistory } from '@/features/sales/DispenserHistorySheet';
import { useHistorySheetStore } from '@/features/sales/historyModel';

const kHistoryFuelLine: OrderItemEntity = {
  id: 'line-fuel',
  order_id: 'o-1',
  product: { name: 'Бензин АИ-92', unit: { short_name: 'л' } } as OrderItemEntity['product'],
  fueling_order: null,
  count: 10,
  price: 12500,
  discount: 1500,
  cost: 136500,
  tax: 13000,
  taxes: [{ order_item_id: 'line-fuel', name: 'НДС 12%', value: 13000 }],
  discounts: [{ order_item_id: 'line-fuel', name: 'Акция', value: 1500, only_above_bound: false }],
};

const kHistoryOrder = {
  id: '0195f3a2-7c1d-7b00-9e4f-a1b2c3d4e5f6',
  order_type: 'SaleDispenser',
  d_created: '2026-12-17T10:00:00',
  d_move: '2026-12-17T10:05:00',
  summ: 136500,
  tax: 13000,
  items: [kHistoryFuelLine, { ...kHistoryFuelLine, id: 'line-shop', product: null, count: 1, price: 0, discount: 0, tax: 0, cost: 0, taxes: [], discounts: [] }],
  payments: [],
  pictures: [],
} as unknown as OrderEntity;

describe('the dispenser history sheet', () => {
  let transport: FakeTransport;
  beforeEach(() => {
    transport = new FakeTransport();
    setTransport(transport);
  });
  afterEach(() => {
    cleanup();
    act(() => useHistorySheetStore.getState().reset());
  });
  const asked = () => transport.calls.filter((c) => c.cmd === 'get_history_orders').map((c) => c.args?.params);

  it('draws each order as its receipt and asks again on a new limit', async () => {
    transport.answer('get_history_orders', envelope([kHistoryOrder]));
    render(<DispenserHistorySheet />);
    act(() => openDispenserHistory('disp-7'));
    expect(screen.getByText('История заказов колонки #disp-7')).toBeTruthy();
    const receipt = await screen.findByTestId('history-receipt');
    const text = receipt.textContent?.replace(/\s+/g, ' ') ?? '';
    for (const part of [
      'Чек № #C3D4E5F6',
      '17.12.2026 10:00',
      '1. Бензин АИ-92',
      '10 л x 12 500 = 125 000 сум',
      'Общий налог: 13 000 сум',
      'Акция = −1 500 сум',
      'НДС 12%: 13 000 сум',
      'Сумма: 136 500 сум',
      '2. Неизвестный товар',
      'Промежуточная сумма: 125 000 сум',
      'Общая скидка: -1 500 сум',
      'Общий налог: +13 000 сум',
      'Итого: 136 500 сум',
      'Время перемещения: 17.12.2026 10:05',
    ])
      expect(text).toContain(part);
    expect(screen.queryByTestId('ev-block')).toBeNull();
    expect(asked()).toEqual([{ dispenser_id: 'disp-7', limit: 15 }]);

    fireEvent.change(screen.getByLabelText('Показать последние'), { target: { value: '5' } });
    await waitFor(() => expect(asked()).toEqual([{ dispenser_id: 'disp-7', limit: 15 }, { dispenser_id: 'disp-7', limit: 5 }]));
    await screen.findByTestId('history-receipt');
  });

  it('shows the EV block for a charging line and leaves out the empty sums', async () => {
    const charging = { energy_kwh: 12.5, csms_transaction_id: 42, d_created: '2026-12-17T10:00:00', d_move: null } as unknown as FuelingOrderEntity;
    const order = { ...kHistoryOrder, d_move: null, items: [{ ...kHistoryFuelLine, discount: 0, tax: 0, taxes: [], discounts: [], fueling_order: charging }] };
    transport.answer('get_history_orders', envelope([order]));
    render(<DispenserHistorySheet />);
    act(() => openDispenserHistory('ev-1'));
    const block = await screen.findByTestId('ev-block');
    expect(block.textContent).toContain('12,50 кВт·ч');
    expect(block.textContent).toContain('#42');
    const text = screen.getByTestId('history-receipt').textContent ?? '';
    expect(text).not.toContain('Общая скидка');
    expect(text).not.toContain('Общий налог');
    expect(text).not.toContain('Время перемещения');
  });

  it('cuts a receipt taller than 320 px and unfolds it on request', async () => {
    const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'scrollHeight');
    Object.defineProperty(HTMLElement.prototype, 'scrollHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('kv-history-paper') && this.textContent?.includes('#TALL0001') ? 400 : 100;
      },
    });
    try {
      transport.answer('get_history_orders', envelope([{ ...kHistoryOrder, id: 'x-tall0001' }, { ...kHistoryOrder, id: 'x-short001' }]));
      render(<DispenserHistorySheet />);
      act(() => openDispenserHistory('disp-1'));
      const [tall, short] = await screen.findAllByTestId('history-receipt');
      const paperOf = (receipt: HTMLElement | undefined) => receipt?.querySelector('.kv-history-paper');
      expect(paperOf(tall)?.classList.contains('kv-history-cut')).toBe(true);
      expect(paperOf(short)?.classList.contains('kv-history-cut')).toBe(false);
      expect(within(short).queryByRole('button')).toBeNull();
      fireEvent.click(within(tall).getByRole('button', { name: 'Показать полностью' }));
      expect(paperOf(tall)?.classList.contains('kv-history-cut')).toBe(false);
      fireEvent.click(within(tall).getByRole('button', { name: 'Свернуть' }));
      expect(paperOf(tall)?.classList.contains('kv-history-cut')).toBe(true);
    } finally {
      if (height) Object.defineProperty(HTMLElement.prototype, 'scrollHeight', height);
    }
  });

  it.each([
    ['no orders', envelope([]), 'Для этой колонки заказов нет.'],
    ['a failure with its message', failure({ message: 'database is locked' }), 'database is locked'],
    ['the sheet text for a failure without a message', { ok: false, value: '' }, 'Не удалось загрузить историю заказов'],
  ])('shows %s', async (_name, answer, shown) => {
    transport.answer('get_history_orders', answer);
    render(<DispenserHistorySheet />);
    act(() => openDispenserHistory('disp-1'));
    await screen.findByText(shown);
  });
});
