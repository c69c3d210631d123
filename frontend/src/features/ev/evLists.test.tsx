import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { EvTransactionsPage } from '@/features/ev/EvTransactionsPage';
import { EvAnalyticsPage } from '@/features/ev/EvAnalyticsPage';
import { EvApiKeysPage } from '@/features/ev/EvApiKeysPage';
import { heartbeatState, sinceText } from '@/features/ev/EvMonitoringPage';

const txn = (id: number, status: string) => ({
  id, charge_point_id: `CP-${id % 2}`, connector_id: 1, id_tag: `T${id}`, meter_start: 0, status, started_at: '2026-06-01T09:00:00Z', energy_consumed_wh: 1000,
});

afterEach(cleanup);

describe('the EV lists', () => {
  it.each([
    ['connected and heard within 120 s', true, 120, 'Онлайн'],
    ['connected but silent for 121 s', true, 121, 'Неактивен'],
    ['not connected', false, 5, 'Офлайн'],
  ])('a charge point %s is %s', (_name, connected, seconds, state) => {
    expect(heartbeatState({ charge_point_id: 'CP', is_connected: connected, status: 'Available', seconds_since_heartbeat: seconds })).toBe(state);
  });

  it('writes the time since the heartbeat in seconds, minutes or hours', () => {
    expect([sinceText(59), sinceText(61), sinceText(3661), sinceText(null)]).toEqual(['59 сек', '1 мин 1 сек', '1 ч 1 мин', '—']);
  });

  it('pages on only after a full page, counts both running states and filters by the exact status', async () => {
    const t = new FakeTransport()
      .answer('csms_get_status', ok({ connected: true }))
      .answer('csms_get_transactions', (args) => ok(args?.page === 1 ? [txn(1, 'Active'), txn(2, 'Charging'), ...Array.from({ length: 22 }, (_, i) => txn(10 + i, 'Completed'))] : []));
    setTransport(t);
    render(<EvTransactionsPage />);
    const table = await screen.findByTestId('ev-transactions-table');
    await within(table).findByText('T1');
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Вперёд' }).disabled).toBe(true);
    expect(screen.getByText('Активных сейчас').nextSibling?.textContent).toBe('2');
    fireEvent.change(screen.getByLabelText('Статус'), { target: { value: 'active' } });
    expect(within(table).queryByText('T2')).toBeNull();
    expect(within(table).getByText('T1')).toBeTruthy();
    expect(t.calls.find((c) => c.cmd === 'csms_get_transactions')?.args).toEqual({ page: 1, limit: null });
  });

  it('asks a year of analytics by month', async () => {
    const t = new FakeTransport();
    for (const c of ['csms_analytics_summary', 'csms_analytics_revenue', 'csms_analytics_energy', 'csms_analytics_peak_hours', 'csms_analytics_station_uptime'])
      t.answer(c, { ok: false, value: 'offline' });
    setTransport(t);
    render(<EvAnalyticsPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Год' }));
    await waitFor(() => expect(t.calls.filter((c) => c.cmd === 'csms_analytics_revenue').at(-1)?.args).toEqual({ granularity: 'month', days: 365 }));
    expect(t.calls.filter((c) => c.cmd === 'csms_analytics_peak_hours').at(-1)?.args).toEqual({ days: 365 });
  });

  it('offers to clear every scope once all are chosen', async () => {
    setTransport(new FakeTransport().answer('csms_get_status', ok({ connected: true })).answer('csms_list_api_keys', ok([])));
    render(<EvApiKeysPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Создать' }));
    fireEvent.click(screen.getByRole('button', { name: 'Выбрать все' }));
    expect(screen.getByRole('button', { name: 'Снять все' })).toBeTruthy();
  });
});
