import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import type { CsmsChargePoint } from '@/api/records';
import { setTransport } from '@/app/transport';
import { dispatchEvent } from '@/events/dispatch';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { EvDashboardPage } from '@/features/ev/EvDashboardPage';
import { dashboardFigures } from '@/features/ev/evDashboard';
import { useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { loadAndSwitch } from '@/i18n';

const point = (id: string, is_online: boolean, statuses: string[] = ['Available'], status = 'Available'): CsmsChargePoint => ({
  id,
  identity: id,
  status,
  is_online,
  // Connector 0 stands for the whole charge point and is never counted.
  connectors: [{ id: 0, connector_id: 0, status: 'Faulted' }, ...statuses.map((s, i) => ({ id: i + 1, connector_id: i + 1, status: s }))],
});

const NOT_CONNECTED = { connected: false, server_version: null, charge_points_online: 0, last_check: null, error: null };

beforeEach(() => {
  useCsmsStationsStore.setState({ chargePoints: [], selectedChargePoint: null, transactions: [], meterValues: {}, sessions: {}, ended: {}, error: null, loading: false, connectionStatus: NOT_CONNECTED });
  useCsmsModeStore.getState().clear();
});
afterEach(async () => {
  cleanup();
  await loadAndSwitch('ru');
});

describe('the EV overview figures', () => {
  it.each([
    ['no charge points', [], { total: 0, online: 0, offline: 0, charging: 0, more: 0, alert: { kind: 'ok' } }],
    ['all offline, the last status kept', [point('A', false), point('B', false, ['Charging'])], { total: 2, online: 0, offline: 2, charging: 1, more: 0, alert: { kind: 'offline', count: 2 } }],
    [
      'a faulted connector before the offline ones',
      [point('A', true, ['faulted', 'Charging']), point('B', false), point('C', true, ['CHARGING'])],
      { total: 3, online: 2, offline: 1, charging: 2, more: 0, alert: { kind: 'faulted', count: 1 } },
    ],
    ['a faulted charge point', [point('A', true, ['Available'], 'Faulted')], { total: 1, online: 1, offline: 0, charging: 0, more: 0, alert: { kind: 'faulted', count: 1 } }],
    ['all online and well', [point('A', true), point('B', true, ['Preparing'])], { total: 2, online: 2, offline: 0, charging: 0, more: 0, alert: { kind: 'ok' } }],
  ])('%s', (_name, points, figures) => {
    expect(dashboardFigures(points)).toMatchObject(figures);
  });

  it('names the first eight charge points as badges and counts the others', () => {
    const points = Array.from({ length: 11 }, (_, i) => point(`CP-${i + 1}`, i % 2 === 0));
    const f = dashboardFigures(points);
    expect(f.badges.map((b) => b.identity)).toEqual(['CP-1', 'CP-2', 'CP-3', 'CP-4', 'CP-5', 'CP-6', 'CP-7', 'CP-8']);
    expect(f.badges.map((b) => b.online).slice(0, 3)).toEqual([true, false, true]);
    expect(f.more).toBe(3);
    expect(dashboardFigures(points.slice(0, 8)).more).toBe(0);
  });
});

const renderAt = () =>
  render(
    <MemoryRouter initialEntries={['/ev-dashboard/']}>
      <Routes>
        <Route path="/ev-dashboard/" element={<EvDashboardPage />} />
        <Route path="/ev-monitoring/" element={<div data-testid="monitoring-route" />} />
      </Routes>
    </MemoryRouter>,
  );

const value = (testId: string) => screen.getByTestId(`${testId}-value`).textContent;

describe('the EV overview', () => {
  it('shows the figures from the store and follows the events; the alerts tile opens the monitoring', async () => {
    useCsmsModeStore.setState({ csmsUrl: 'https://csms.example', user: { id: 'u', username: 'operator', email: '', role: 'admin' } });
    setTransport(
      new FakeTransport()
        .answer('csms_get_status', ok({ connected: true, server_version: '2.4.0', charge_points_online: 2 }))
        .answer('csms_get_charge_points', ok([point('CP-1', true, ['Charging', 'Available']), point('CP-2', true)])),
    );
    renderAt();
    await waitFor(() => expect(value('ev-dashboard-total')).toBe('2'));
    const connection = screen.getByTestId('ev-dashboard-connection');
    expect(connection.textContent).toContain('Подключено');
    expect(connection.textContent).toContain('https://csms.example');
    expect(connection.textContent).toContain('2.4.0');
    expect(connection.textContent).toContain('operator');
    expect([value('ev-dashboard-online'), value('ev-dashboard-offline'), value('ev-dashboard-charging-count')]).toEqual(['2', '0', '1']);
    expect(screen.getByTestId('ev-dashboard-online').textContent).toContain('из 2 станций');
    expect(screen.getByTestId('ev-dashboard-charging').textContent).toContain('1 Станции заряжают');
    expect(screen.getByTestId('ev-dashboard-alerts').textContent).toContain('Всё в порядке');

    await act(() => dispatchEvent('CsmsEvent', { type: 'ChargePointDisconnected', data: { charge_point_id: 'CP-2', timestamp: 't', reason: null } }));
    expect([value('ev-dashboard-online'), value('ev-dashboard-offline')]).toEqual(['1', '1']);
    expect(within(screen.getByTestId('ev-dashboard-stations')).getByText('CP-2').getAttribute('data-online')).toBe('false');
    expect(screen.getByTestId('ev-dashboard-alerts').textContent).toContain('1 Станции офлайн');

    await act(() => dispatchEvent('CsmsEvent', { type: 'ConnectorStatusChanged', data: { charge_point_id: 'CP-1', connector_id: 2, status: 'Faulted', error_code: 'GroundFailure', timestamp: 't' } }));
    expect(screen.getByTestId('ev-dashboard-alerts').textContent).toContain('1 Коннекторы с ошибкой');
    await act(() => dispatchEvent('CsmsEvent', { type: 'ConnectorStatusChanged', data: { charge_point_id: 'CP-1', connector_id: 1, status: 'Available', error_code: 'NoError', timestamp: 't' } }));
    expect(value('ev-dashboard-charging-count')).toBe('0');
    expect(screen.getByTestId('ev-dashboard-charging').textContent).toContain('Нет активных зарядок');

    fireEvent.click(screen.getByTestId('ev-dashboard-alerts'));
    await screen.findByTestId('monitoring-route');
  });

  it('says "из 1 станции" for one charge point and, in Uzbek, the Uzbek texts', async () => {
    setTransport(
      new FakeTransport().answer('csms_get_status', ok({ connected: true, charge_points_online: 1 })).answer('csms_get_charge_points', ok([point('CP-1', false)])),
    );
    renderAt();
    await waitFor(() => expect(screen.getByTestId('ev-dashboard-online').textContent).toContain('из 1 станции'));
    expect(screen.getByTestId('ev-dashboard-connection').textContent).toContain('—');
    cleanup();
    await loadAndSwitch('uz');
    renderAt();
    await waitFor(() => expect(screen.getByTestId('ev-dashboard-online').textContent).toContain('1 ta stansiyadan'));
    expect(screen.getByTestId('ev-dashboard-alerts').textContent).toContain('Oflayn stansiyalar');
  });

  it.each([
    [
      'not connected: the notice, no figures',
      new FakeTransport().answer('csms_get_status', ok(NOT_CONNECTED)).answer('csms_get_charge_points', ok([])),
      'ev-dashboard-not-connected',
      'Сервер не подключён',
    ],
    [
      'a failed status: not connected, and the failed list is not shown as an error',
      new FakeTransport()
        .answer('csms_get_status', { ok: false, value: 'CSMS клиент не подключён. Проверьте настройки.' })
        .answer('csms_get_charge_points', { ok: false, value: 'CSMS клиент не подключён. Проверьте настройки.' }),
      'ev-dashboard-not-connected',
      'Проверьте настройки CSMS',
    ],
    [
      'connected without charge points: the empty notice, no tiles',
      new FakeTransport().answer('csms_get_status', ok({ connected: true, charge_points_online: 0 })).answer('csms_get_charge_points', ok([])),
      'ev-dashboard-empty',
      'Нет зарядных станций',
    ],
    [
      'a failed list: its text',
      new FakeTransport()
        .answer('csms_get_status', ok({ connected: true, charge_points_online: 0 }))
        .answer('csms_get_charge_points', { ok: false, value: 'Сервис недоступен' }),
      'ev-dashboard-error',
      'Ошибка загрузки данных: Сервис недоступен',
    ],
  ])('%s', async (_name, transport, testId, text) => {
    setTransport(transport);
    renderAt();
    expect((await screen.findByTestId(testId)).textContent).toContain(text);
    expect(screen.queryByTestId('ev-dashboard-tiles')).toBeNull();
    if (testId === 'ev-dashboard-not-connected') {
      await waitFor(() => expect(useCsmsStationsStore.getState().loading).toBe(false));
      expect(screen.queryByTestId('ev-dashboard-error')).toBeNull();
      expect(screen.queryByTestId('ev-dashboard-figures')).toBeNull();
    }
  });
});
