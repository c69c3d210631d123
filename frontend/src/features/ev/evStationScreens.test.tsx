import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import type { CsmsChargePoint, CsmsTransaction } from '@/api/records';
import { setTransport } from '@/app/transport';
import { dispatchEvent } from '@/events/dispatch';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { EvApiKeysPage } from '@/features/ev/EvApiKeysPage';
import { EvStationsPage } from '@/features/ev/EvStationsPage';
import { EvHistoryTab, EvTransactionsTab, transactionEnergyWh, transactionMinutes } from '@/features/ev/EvStationTransactions';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';

const point = (id: string, is_online: boolean, statuses: string[]): CsmsChargePoint => ({
  id,
  identity: id,
  status: 'Available',
  is_online,
  connectors: statuses.map((status, i) => ({ id: i + 1, connector_id: i + 1, status, error_code: 'NoError' })),
});

const tx = (id: number, more: Partial<CsmsTransaction> = {}): CsmsTransaction => ({
  id, charge_point_id: 'CP-1', connector_id: 1, id_tag: `TAG-${id}`, meter_start: 1000, status: 'Completed', started_at: '2026-06-01T09:00:00Z', ...more,
});

const meter = (data: Record<string, unknown>) =>
  act(() => dispatchEvent('CsmsEvent', { type: 'MeterValuesReceived', data: { charge_point_id: 'CP-1', connector_id: 1, ...data } }));

let following: () => void;
beforeEach(() => {
  useCsmsStationsStore.setState({ chargePoints: [], selectedChargePoint: null, transactions: [], meterValues: {}, sessions: {}, ended: {}, error: null });
  following = followCsmsEvents();
});
afterEach(() => {
  following();
  cleanup();
});

describe('the transaction figures', () => {
  it.each([
    ['as the service counted it', { energy_consumed_wh: 12345, meter_stop: 99999 }, 12345],
    ['from the meter stop', { meter_stop: 3500 }, 2500],
    ['from the last reading while running', { last_meter_value: 1800, status: 'Active' }, 800],
    ['none without readings', {}, 0],
  ])('energy %s', (_name, more, wh) => {
    expect(transactionEnergyWh(tx(1, more))).toBe(wh);
  });

  it('counts whole minutes to the stop, or to now while running', () => {
    const now = Date.parse('2026-06-01T11:30:59Z');
    expect(transactionMinutes(tx(1, { stopped_at: '2026-06-01T10:05:30Z' }), now)).toBe(65);
    expect(transactionMinutes(tx(1), now)).toBe(150);
    expect(transactionMinutes(tx(1, { started_at: 'bad' }), now)).toBeNull();
  });
});

describe('the charge-point screens', () => {
  it('shows the live readings on the list cards and the offline flag from the events', async () => {
    const t = new FakeTransport()
      .answer('csms_get_status', ok({ connected: true, charge_points_online: 1 }))
      .answer('csms_get_charge_points', ok([point('CP-1', true, ['Charging', 'Available'])]))
      .answer('csms_get_charge_point', ok(point('CP-1', true, ['Charging', 'Available'])));
    setTransport(t);
    render(
      <MemoryRouter>
        <EvStationsPage />
      </MemoryRouter>,
    );
    const card = await screen.findByTestId('ev-station-card');
    await meter({ energy_consumed_wh: 12500, power_w: 22000, soc: 61.6 });
    expect(within(card).getByTestId('ev-connector-live').textContent).toBe(' 22,0 kW · 62%');
    expect(within(card).getByTestId('ev-station-live').textContent).toBe('⚡ 22,0 kW · 🔋 12,50 kWh');
    expect(card.dataset.online).toBe('true');

    await act(() => dispatchEvent('CsmsEvent', { type: 'ChargePointDisconnected', data: { charge_point_id: 'CP-1', timestamp: 't', reason: null } }));
    expect(card.dataset.online).toBe('false');
    expect(within(card).getByTestId('ev-station-status').textContent).toBe('Офлайн');
    expect(screen.getByTestId('ev-online-count').textContent).toBe('0 / 1');
  });

  it('lists the running transactions with live readings and force-stops one', async () => {
    const t = new FakeTransport()
      .answer('csms_get_active_transactions', ok([tx(77, { status: 'Active', current_power_w: 7000, last_meter_value: 3000, current_soc: 30 })]))
      .answer('csms_get_transaction_stats', ok({ total: 5, active: 1, completed: 4, total_energy_kwh: 42.26 }))
      .answer('csms_force_stop_transaction', ok({ status: 'Accepted', message: null }));
    setTransport(t);
    render(<EvTransactionsTab point={point('CP-1', true, ['Charging'])} />);
    const row = await screen.findByTestId('ev-active-transaction');
    expect(within(row).getByTestId('ev-transaction-live').textContent).toBe('⚡ 7,0 kW · 🔋 2,00 kWh · 30%');
    expect(screen.getByTestId('ev-transaction-stats').textContent).toContain('42,3 kWh');
    await meter({ energy_consumed_wh: 2500, power_w: 11000, soc: 35 });
    expect(within(row).getByTestId('ev-transaction-live').textContent).toBe('⚡ 11,0 kW · 🔋 2,50 kWh · 35%');

    fireEvent.click(within(row).getByTestId('ev-force-stop'));
    await waitFor(() => expect(screen.getByTestId('ev-command-outcome').textContent).toBe('TX #77: Accepted'));
    expect(t.calls.find((c) => c.cmd === 'csms_force_stop_transaction')?.args).toEqual({ transactionId: 77 });
    expect(t.commands().filter((c) => c === 'csms_get_active_transactions').length).toBe(2);

    t.answer('csms_force_stop_transaction', { ok: false, value: 'Транзакция не найдена' });
    fireEvent.click(within(row).getByTestId('ev-force-stop'));
    await waitFor(() => expect(screen.getByTestId('ev-command-outcome').dataset.ok).toBe('false'));
    expect(screen.getByTestId('ev-command-outcome').textContent).toBe('Транзакция не найдена');
  });

  it("keeps this charge point's history, 15 a page", async () => {
    const others = [tx(1000, { charge_point_id: 'CP-2' })];
    const own = Array.from({ length: 17 }, (_, i) => tx(i + 1, { energy_consumed_wh: 500, stopped_at: '2026-06-01T10:05:00Z' }));
    const t = new FakeTransport().answer('csms_get_transactions', ok([...own, ...others]));
    setTransport(t);
    render(<EvHistoryTab point={point('CP-1', true, ['Available'])} />);
    await waitFor(() => expect(screen.getAllByTestId('ev-history-row')).toHaveLength(15));
    expect(t.calls[0].args).toEqual({ page: 1, limit: 500 });
    expect(screen.getByTestId('ev-history-page').textContent).toBe('1 / 2');
    const first = screen.getAllByTestId('ev-history-row')[0];
    expect(Array.from(first.children, (c) => c.textContent).filter((_, i) => i !== 5)).toEqual(['#1', '#1', 'TAG-1', 'Completed', '500 Wh', '1ч 05мин']);
    fireEvent.click(screen.getByTestId('ev-history-next'));
    expect(screen.getAllByTestId('ev-history-row').map((r) => r.dataset.transaction)).toEqual(['16', '17']);
  });

  it('shows an empty history', async () => {
    setTransport(new FakeTransport().answer('csms_get_transactions', ok([tx(1, { charge_point_id: 'CP-2' })])));
    render(<EvHistoryTab point={point('CP-1', true, ['Available'])} />);
    await screen.findByText('Нет истории транзакций');
  });
});

describe('the new API key', () => {
  const SECRET = 'drv_ab.ONCE-ONLY';
  let logged: unknown[][];
  beforeEach(() => {
    setTransport(
      new FakeTransport()
        .answer('csms_get_status', ok({ connected: true }))
        .answer('csms_list_api_keys', ok([]))
        .answer('csms_create_api_key', ok({ key: SECRET, api_key: { id: 'k1', name: 'Касса', prefix: 'drv_ab', scopes: [], is_active: true, created_at: 'c' } })),
    );
    logged = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const)
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logged.push(args));
  });
  afterEach(() => {
    vi.restoreAllMocks();
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
  });

  async function create() {
    render(<EvApiKeysPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Создать' }));
    fireEvent.change(screen.getByPlaceholderText('Например: Мобильное приложение'), { target: { value: 'Касса' } });
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Создать' }));
    return screen.findByTestId<HTMLInputElement>('ev-new-key');
  }

  it.each([
    ['the clipboard refuses', () => Promise.reject(new DOMException('denied', 'NotAllowedError'))],
    ['there is no clipboard', null],
  ])('is selected with a copy instruction when %s, and kept nowhere else', async (_name, writeText) => {
    Object.defineProperty(navigator, 'clipboard', { value: writeText ? { writeText } : undefined, configurable: true });
    const field = await create();
    fireEvent.click(screen.getByTestId('ev-copy-key'));
    await screen.findByTestId('ev-copy-manual');
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, SECRET.length]);
    expect(JSON.stringify(logged)).not.toContain('ONCE-ONLY');
    expect(JSON.stringify({ ...localStorage, ...sessionStorage })).not.toContain('ONCE-ONLY');
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(document.body.innerHTML).not.toContain('ONCE-ONLY');
  });

  it('goes to the clipboard when it may', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await create();
    fireEvent.click(screen.getByTestId('ev-copy-key'));
    await waitFor(() => expect(screen.getByTestId('ev-copy-key').textContent).toBe('✓ Скопировано'));
    expect(writeText).toHaveBeenCalledWith(SECRET);
    expect(screen.queryByTestId('ev-copy-manual')).toBeNull();
  });
});
