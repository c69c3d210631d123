import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setToastSink, type ToastMessage } from '@/app/toast';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { DispenserEntity, DispenserFuelingState } from '@/api/records';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, failure } from '@/test/fakeTransport';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { DispenserCard } from '@/features/sales/DispenserCard';
import { useHistorySheetStore } from '@/features/sales/historyModel';

const kCardFlags: DispenserFuelingState = {
  nozzle_down: true, pause: false, start: false, card: false, kb_control: false, kb_preset: false, is_error: false, authorized: false,
};

function cardPump(fields: Partial<DispenserEntity> = {}): DispenserEntity {
  return {
    id: 'pump-9',
    name: 'ТРК 9',
    base_address: 9,
    state: 'Active',
    dispenser_type: 'FuelLiquid',
    port: { protocol: 'CardTestProtocol' },
    nozzles: [{ id: 'nz-1', address: 1, tank: { name: 'Резервуар', product: { name: 'АИ-92', sale_price: 12500 } } }],
    selected_nozzle_id: 'nz-1',
    fueling_state: kCardFlags,
    settling: null,
    error: null,
    ...fields,
  } as unknown as DispenserEntity;
}

describe('the dispenser card', () => {
  let transport: FakeTransport;
  beforeEach(() => {
    transport = new FakeTransport()
      .answer('get_protocol_capabilities', (args) =>
        envelope({ stop_fueling: true, card_from_keypad: true, error_codes: (args?.params as { protocol?: string }).protocol === 'CardTestCodes' }),
      )
      .answer('get_preset_limits', envelope(null))
      .answer('clear_error', envelope(null))
      .answer('get_history_orders', envelope([]));
    setTransport(transport);
    useOrderStore.setState({ activeOrders: [] });
    useDispenserStore.setState({ communicationStatus: { 'pump-9': true } });
  });
  afterEach(() => {
    cleanup();
    act(() => useHistorySheetStore.getState().reset());
  });

  it.each([
    ['E02 with the nozzle hung up offers CLR', 'E02NoOilFotAs', true, 'E02', 'Нет подачи топлива после запуска (60 сек)!', true],
    ['E02 with the nozzle lifted does not', 'E02NoOilFotAs', false, 'E02', 'Нет подачи топлива после запуска (60 сек)!', false],
    ['E01 never does', 'E01Sensor', true, 'E01', 'Ошибка датчика. Проверьте подключение или замените расходомер!', false],
  ])('error badge: %s', async (_name, error, nozzleDown, code, description, clear) => {
    render(<DispenserCard dispenser={cardPump({ error: error as DispenserEntity['error'], fueling_state: { ...kCardFlags, nozzle_down: nozzleDown } })} onStartByCard={() => undefined} />);
    const badge = screen.getByTestId('pump-error');
    expect(badge.textContent).toBe(code);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(badge);
    const pop = screen.getByRole('dialog', { name: code });
    expect(pop.textContent).toContain(description);
    const button = within(pop).queryByRole('button', { name: 'CLR' });
    expect(Boolean(button)).toBe(clear);
    if (button) {
      fireEvent.click(button);
      await waitFor(() => expect(transport.calls.find((c) => c.cmd === 'clear_error')?.args).toEqual({ params: { id: 'pump-9' } }));
    }
  });

  it.each([
    ['a protocol that sends codes: the code is on its way', 'CardTestCodes', 'Код ошибки запрошен у колонки, ответа пока нет.'],
    ['a protocol without codes: look at the pump', 'CardTestProtocol', 'Код ошибки этот протокол не передаёт'],
  ])('explains a fault reported without a code, %s', async (_name, protocol, advice) => {
    render(<DispenserCard dispenser={cardPump({ port: { protocol } as DispenserEntity['port'], fueling_state: { ...kCardFlags, is_error: true } })} onStartByCard={() => undefined} />);
    fireEvent.click(screen.getByTestId('pump-error-no-code'));
    const pop = screen.getByRole('dialog', { name: 'ОШИБКА' });
    expect(pop.textContent).toContain('Колонка сообщает о неисправности');
    await waitFor(() => expect(pop.textContent).toContain(advice));
  });

  it('offers the order history always, disabled while the dispenser is offline', async () => {
    const { rerender } = render(<DispenserCard dispenser={cardPump()} onStartByCard={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Действия' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'История заказов' }));
    await waitFor(() => expect(useHistorySheetStore.getState()).toMatchObject({ dispenserId: 'pump-9', loading: false }));
    expect(transport.calls.find((c) => c.cmd === 'get_history_orders')?.args).toEqual({ params: { dispenser_id: 'pump-9', limit: 15 } });

    act(() => useDispenserStore.setState({ communicationStatus: { 'pump-9': false } }));
    rerender(<DispenserCard dispenser={cardPump()} onStartByCard={() => undefined} />);
    if (!screen.queryByRole('menuitem', { name: 'История заказов' })) fireEvent.click(screen.getByRole('button', { name: 'Действия' }));
    expect(screen.getByRole<HTMLButtonElement>('menuitem', { name: 'История заказов' }).disabled).toBe(true);
  });
  it.each([
    ['started', envelope({ id: 'pump-9' }), 'Заправка началась'],
    ['refused', failure({ message: 'Shift is not open' }), 'Shift is not open'],
  ])('a double press on start sends one pour (%s) and shows the answer once', async (_name, answer, text) => {
    const toasts: ToastMessage[] = [];
    setToastSink((m) => toasts.push(m));
    const release = transport.hold('start_fueling');
    transport.answer('start_fueling', answer);
    try {
      const { container } = render(<DispenserCard dispenser={cardPump()} onStartByCard={() => undefined} />);
      const volume = container.querySelector<HTMLInputElement>('.kv-pump-dose input');
      if (!volume) throw new Error('no volume field on the card');
      fireEvent.focus(volume);
      fireEvent.change(volume, { target: { value: '10' } });
      const start = screen.getByTestId('pump-primary');
      await waitFor(() => expect(start.hasAttribute('disabled')).toBe(false));
      fireEvent.click(start);
      fireEvent.click(start);
      release();
      await waitFor(() => expect(toasts.map((m) => m.detail).join(' | ')).toContain(text));
      const starts = transport.calls.filter((c) => c.cmd === 'start_fueling');
      expect(starts).toHaveLength(1);
      expect(starts[0]?.args?.params).toMatchObject({ nozzle_id: 'nz-1', preset_type: 'Volume', preset: '10', price: '12500', full_tank: false });
      expect(toasts.filter((m) => m.detail?.includes(text))).toHaveLength(1);
    } finally {
      setToastSink(null);
    }
  });
});
