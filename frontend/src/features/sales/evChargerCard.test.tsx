import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { DispenserEntity, OrderEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';
import { dispatchEvent } from '@/events/dispatch';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import type { DeviceConfig } from '@/features/settings/deviceConfigApi';
import { useOrderStore } from '@/features/orders/orderStore';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import type { CsmsChargePoint } from '@/api/records';
import { EvChargerCard } from '@/features/sales/EvChargerCard';
import { followEvHolds, useEvHeldStore } from '@/features/sales/evHeld';

const charger = {
  id: 'ev-1',
  name: 'EV 1',
  state: 'Active',
  dispenser_type: 'EvCharger',
  csms_charge_point_id: 'CP-1',
  nozzles: [{ id: 'nz-ev', address: 1, csms_connector_id: 1, connector_type: 'CCS2', tank: { product: { name: 'Электроэнергия', sale_price: 2000, prices: [] } } }],
} as unknown as DispenserEntity;

const charging = (fo: Record<string, unknown>) =>
  ({
    id: 'o-1',
    fueling_order_item_id: 'o-1-line',
    items: [{ id: 'o-1-line', fueling_order: { nozzle_id: 'nz-ev', volume: 0, amount: 0, preset_volume: 0, preset_amount: 0, csms_transaction_id: 9, ...fo } }],
  }) as unknown as OrderEntity;

const point = (is_online: boolean, status?: string) =>
  [{ id: 'CP-1', identity: 'CP-1', status: 'Available', is_online, connectors: status ? [{ id: 1, connector_id: 1, status }] : [] }] as CsmsChargePoint[];

describe('the EV charger card', () => {
  let transport: FakeTransport;
  let off: () => void;
  beforeEach(() => {
    transport = new FakeTransport().answer('ev_start_charging', ok('o-1')).answer('ev_stop_charging', ok('Зарядка остановлена'));
    setTransport(transport);
    useOrderStore.setState({ activeOrders: [] });
    useDeviceConfigStore.setState({ deviceConfig: { csms_enabled: true } as unknown as DeviceConfig });
    useCsmsStationsStore.setState({ chargePoints: point(true, 'Available'), meterValues: {}, ended: {}, sessions: {} });
    off = followCsmsEvents();
  });
  afterEach(() => {
    off();
    cleanup();
  });

  it('starts with the one limit entered and clears the inputs', async () => {
    render(<EvChargerCard dispenser={charger} />);
    fireEvent.change(screen.getByLabelText('Энергия'), { target: { value: '20' } });
    fireEvent.change(screen.getByLabelText('Целевой SOC'), { target: { value: '150' } });
    expect(screen.getByLabelText<HTMLInputElement>('Энергия').value).toBe('');
    expect(screen.getByLabelText<HTMLInputElement>('Целевой SOC').value).toBe('100');
    fireEvent.click(screen.getByTestId('ev-start'));
    await waitFor(() => expect(transport.commands()).toContain('ev_start_charging'));
    expect(transport.calls[0].args).toEqual({
      params: { dispenser_id: 'ev-1', nozzle_id: 'nz-ev', preset_type: 'Soc', preset_value: 100, id_tag: null },
    });
    await waitFor(() => expect(screen.getByLabelText<HTMLInputElement>('Целевой SOC').value).toBe(''));
  });

  it('shows a refused start in the card without its code prefix', async () => {
    transport.answer('ev_start_charging', { ok: false, value: 'dispenser_error.CSMS клиент не подключён' });
    render(<EvChargerCard dispenser={charger} />);
    fireEvent.click(screen.getByTestId('ev-start'));
    expect((await screen.findByRole('alert')).textContent).toBe('CSMS клиент не подключён');
  });

  it('follows the meter of an open session and stops it', async () => {
    act(() => useOrderStore.setState({ activeOrders: [charging({ preset_type: 'Energy', preset_volume: 30, volume: 12.5 })] }));
    render(<EvChargerCard dispenser={charger} />);
    await act(() => dispatchEvent('CsmsEvent', { type: 'MeterValuesReceived', data: { charge_point_id: 'CP-1', connector_id: 1, energy_wh: 9_812_500, energy_consumed_wh: 12500, power_w: 50000, soc: 40 } }));
    expect(screen.getByTestId('ev-power').textContent).toBe('50,0');
    expect(screen.getByTestId('ev-energy').textContent).toBe('12,50');
    expect(screen.getByTestId('ev-cost').textContent).toBe('25\u00a0000');
    expect(screen.getByTestId('ev-eta').textContent).toBe('~21 мин');
    fireEvent.click(screen.getByTestId('ev-stop'));
    await waitFor(() => expect(transport.calls.at(-1)).toEqual({ cmd: 'ev_stop_charging', args: { params: { dispenser_id: 'ev-1' } } }));
  });

  it('blocks the start on a faulted connector, when offline, and while the charger has an order', () => {
    const { rerender } = render(<EvChargerCard dispenser={charger} />);
    expect(screen.getByTestId<HTMLButtonElement>('ev-start').disabled).toBe(false);
    act(() => useCsmsStationsStore.setState({ chargePoints: point(true, 'Faulted') }));
    expect(screen.getByTestId<HTMLButtonElement>('ev-start').disabled).toBe(true);
    act(() => useCsmsStationsStore.setState({ chargePoints: point(false) }));
    expect(screen.getByTestId<HTMLButtonElement>('ev-start').disabled).toBe(true);
    expect(screen.getByTestId('ev-service').textContent).toBe('Офлайн');
    act(() => useOrderStore.setState({ activeOrders: [charging({ d_move: '2026-01-01T00:00:00Z', amount: 18517.5, volume: 12.345 })] }));
    rerender(<EvChargerCard dispenser={charger} />);
    expect(screen.getByTestId('ev-completed')).toBeTruthy();
    expect(screen.getByTestId('ev-final-cost').textContent).toBe('18\u00a0518');
  });

  it('offers the stop of a sale whose session has not begun, so the operator can end it', async () => {
    act(() => useOrderStore.setState({ activeOrders: [charging({ preset_type: 'Energy', preset_volume: 30, csms_transaction_id: null })] }));
    render(<EvChargerCard dispenser={charger} />);
    expect(screen.queryByTestId('ev-start')).toBeNull();
    fireEvent.click(screen.getByTestId('ev-stop'));
    await waitFor(() => expect(transport.calls.at(-1)).toEqual({ cmd: 'ev_stop_charging', args: { params: { dispenser_id: 'ev-1' } } }));
  });
  it('shows a held charge held, in words, with no live figures and no stop, until its line is settled', async () => {
    const held = {
      order_id: 'o-1', fueling_order_id: 'fo-1', transaction_id: 9, refused_kwh: 5000, checked_kwh: 0.37, code: 'energy_above_power',
      figures: { energy_kwh: 5000, power_kw: 22, seconds: 120 }, message: 'Станция сообщила 5000 кВт·ч',
    };
    transport.answer('ev_held_charges', envelope([]));
    useEvHeldStore.setState({ held: [] });
    const offHolds = followEvHolds();
    try {
      act(() => useCsmsStationsStore.setState({ chargePoints: point(true, 'Charging') }));
      act(() => useOrderStore.setState({ activeOrders: [charging({ id: 'fo-1', preset_type: 'Energy', preset_volume: 10, volume: 0.37, energy_kwh: 0.37 })] }));
      render(<EvChargerCard dispenser={charger} />);
      expect(screen.getByTestId('ev-live')).toBeTruthy();
      // The core holds the charge and says so; the card reads the till's held charges again.
      transport.answer('ev_held_charges', envelope([held]));
      await act(() => dispatchEvent('ev_charging_notice', { code: 'energy_above_power', figures: held.figures, outcome: 'charge_held', order_id: 'o-1' }));
      const words = await screen.findByTestId('ev-held');
      expect(words.textContent).toContain('Зарядка задержана');
      expect(words.textContent).toContain('Станция сообщила 5\u00a0000,00 кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать за 2 мин');
      expect(words.textContent).toContain('Коннектор мог отдать за это время не больше 0,73 кВт·ч');
      expect(screen.getByTestId('ev-held-checked').textContent).toContain('0,37 кВт·ч');
      expect(screen.getByTestId('ev-held-todo').textContent).toContain('Менеджер или администратор');
      expect(screen.getByRole('article').getAttribute('data-ev')).toBe('held');
      for (const gone of ['ev-live', 'ev-progress', 'ev-stop', 'ev-start']) expect(screen.queryByTestId(gone)).toBeNull();

      // Settled at 0 elsewhere, the connector free: the line ends and the card shows the charge completed.
      act(() => useCsmsStationsStore.setState({ chargePoints: point(true, 'Available') }));
      act(() => useOrderStore.setState({ activeOrders: [charging({ id: 'fo-1', d_move: '2026-12-31T01:00:00Z', volume: 0, amount: 0, energy_kwh: 0 })] }));
      expect(screen.queryByTestId('ev-held')).toBeNull();
      expect(screen.getByTestId('ev-completed')).toBeTruthy();
    } finally {
      offHolds();
    }
  });
});
