import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { EvTransactionsPage } from '@/features/ev/EvTransactionsPage';
import { EvAnalyticsPage } from '@/features/ev/EvAnalyticsPage';
import { EvApiKeysPage } from '@/features/ev/EvApiKeysPage';
import { EvIdTagsPage } from '@/features/ev/EvIdTagsPage';
import { EvMonitoringPage, heartbeatState, sinceText } from '@/features/ev/EvMonitoringPage';
import { busiestHours, energySeries, energyTotalKwh, peakHourSeries, revenueSeries, revenueTotal } from '@/features/ev/evAnalytics';
import { loadAndSwitch } from '@/i18n';

const txn = (id: number, status: string) => ({
  id, charge_point_id: `CP-${id % 2}`, connector_id: 1, id_tag: `T${id}`, meter_start: 0, status, started_at: '2026-06-01T09:00:00Z', energy_consumed_wh: 1000,
});

afterEach(async () => {
  cleanup();
  await loadAndSwitch('ru');
});

describe('the EV lists', () => {
  it.each([
    ['connected and heard within 120 s', true, 120, 'online'],
    ['connected but silent for 121 s', true, 121, 'stale'],
    ['not connected', false, 5, 'offline'],
  ])('a charge point %s is %s', (_name, connected, seconds, state) => {
    expect(heartbeatState({ charge_point_id: 'CP', is_connected: connected, status: 'Available', seconds_since_heartbeat: seconds })).toBe(state);
  });

  it('writes the time since the heartbeat in seconds, minutes or hours, in the interface language', async () => {
    expect([sinceText(59), sinceText(61), sinceText(3661), sinceText(null)]).toEqual(['59 сек', '1 мин 1 сек', '1 ч 1 мин', '—']);
    await loadAndSwitch('uz');
    expect([sinceText(59), sinceText(3661)]).toEqual(['59 son', '1 soat 1 daq']);
  });

  it('shows a stale charge point and the not-connected notice in the interface language', async () => {
    const beat = { charge_point_id: 'CP-9', is_connected: true, status: 'Available', seconds_since_heartbeat: 500 };
    setTransport(
      new FakeTransport()
        .answer('csms_get_status', ok({ connected: true }))
        .answer('csms_monitoring_stats', ok({ total: 1, online: 0, offline: 0, stale: 1 }))
        .answer('csms_monitoring_heartbeats', ok([beat])),
    );
    render(<EvMonitoringPage />);
    const rows = await screen.findByTestId('ev-heartbeats');
    expect(within(rows).getByText('CP-9').parentElement?.textContent).toContain('Неактивен');
    cleanup();

    await loadAndSwitch('uz');
    setTransport(new FakeTransport().answer('csms_get_status', ok({ connected: false })));
    render(<EvMonitoringPage />);
    expect((await screen.findByTestId('ev-not-connected')).textContent).toBe('UlanmaganAvval ulaning');
  });

  it('asks the monitoring figures again only once the last ones have come, however long the service waits', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      const beat = { charge_point_id: 'CP-1', is_connected: true, status: 'Available', seconds_since_heartbeat: 5 };
      const t = new FakeTransport()
        .answer('csms_get_status', ok({ connected: true }))
        .answer('csms_monitoring_stats', ok({ total: 1, online: 1, offline: 0, stale: 0 }))
        .answer('csms_monitoring_heartbeats', ok([beat]));
      const release = t.hold('csms_monitoring_stats', 'csms_monitoring_heartbeats');
      setTransport(t);
      render(<EvMonitoringPage />);
      const asked = () => t.commands().filter((c) => c === 'csms_monitoring_stats').length;
      await screen.findByTestId('ev-monitoring');
      await act(async () => undefined);
      expect(asked()).toBe(1);
      act(() => void vi.advanceTimersByTime(15_000 * 4));
      expect(asked(), 'four rounds while the first one waits').toBe(1);
      expect(t.commands().filter((c) => c === 'csms_monitoring_heartbeats')).toHaveLength(1);
      release();
      await screen.findByTestId('ev-heartbeats');
      act(() => void vi.advanceTimersByTime(15_000));
      expect(asked()).toBe(2);
    } finally {
      vi.useRealTimers();
    }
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

  it('shows each analytics block with its chart and table once its figures arrive, an empty one as "Нет данных"', async () => {
    const t = new FakeTransport()
      .answer('csms_analytics_summary', { ok: false, value: 'offline' })
      .answer('csms_analytics_revenue', ok({ granularity: 'day', buckets: [{ period: '2026-06-01', revenue: 18517, transaction_count: 1 }], total_revenue: 18517, currency: 'UZS' }))
      .answer('csms_analytics_energy', ok({ granularity: 'day', buckets: [], total_energy_wh: 0 }))
      .answer('csms_analytics_peak_hours', ok({ hours: [{ hour: 7, transaction_count: 2, energy_wh: 12345 }], busiest_hour: 7 }))
      .answer('csms_analytics_station_uptime', { ok: false, value: 'offline' });
    setTransport(t);
    render(<EvAnalyticsPage />);
    expect(await screen.findByText('Разбивка по выручке — Итого: 18 517 сум')).toBeTruthy();
    expect(screen.getByTestId('ev-revenue-chart')).toBeTruthy();
    expect(within(screen.getByTestId('ev-revenue')).getByText('01.06.2026')).toBeTruthy();
    expect(await screen.findByText('Разбивка по энергии — Итого: 0,0 кВт·ч')).toBeTruthy();
    expect(screen.queryByTestId('ev-energy-chart')).toBeNull();
    expect(within(screen.getByTestId('ev-energy')).getByText('Нет данных')).toBeTruthy();
    const peaks = await screen.findByTestId('ev-peaks');
    expect(within(peaks).getByText('07:00').parentElement?.textContent).toBe('07:00212,3');
    expect(screen.getByTestId('ev-peaks-chart')).toBeTruthy();
    expect(screen.queryByTestId('ev-summary')).toBeNull();
    expect(screen.queryByTestId('ev-uptime')).toBeNull();
  });

  it('offers to clear every scope once all are chosen', async () => {
    setTransport(new FakeTransport().answer('csms_get_status', ok({ connected: true })).answer('csms_list_api_keys', ok([])));
    render(<EvApiKeysPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Создать' }));
    fireEvent.click(screen.getByRole('button', { name: 'Выбрать все' }));
    expect(screen.getByRole('button', { name: 'Снять все' })).toBeTruthy();
  });

  it.each([
    ['an ID tag is deleted', <EvIdTagsPage key="t" />, 'csms_list_id_tags', { id_tag: 'RFID-1', status: 'Accepted' }, 'RFID-1', 'Удалить', 'Удалить этот ID тег?', 'csms_delete_id_tag', { idTag: 'RFID-1' }],
    ['an API key is revoked', <EvApiKeysPage key="k" />, 'csms_list_api_keys', { id: 'k1', name: 'Касса', prefix: 'drv_ab', scopes: [], is_active: true, created_at: 'c' }, 'Касса', 'Отозвать', 'Отозвать API ключ "Касса"? Это действие необратимо.', 'csms_revoke_api_key', { id: 'k1' }],
  ])('%s only once the question is confirmed', async (_name, page, list, row, shown, button, question, cmd, args) => {
    const t = new FakeTransport().answer('csms_get_status', ok({ connected: true })).answer(list, ok([row])).answer(cmd, ok('ok'));
    setTransport(t);
    render(page);
    const line = (await screen.findByText(shown)).closest('tr') as HTMLElement;
    fireEvent.click(within(line).getByRole('button', { name: button }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Отмена' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    fireEvent.click(within(line).getByRole('button', { name: button }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain(question);
    expect(t.commands()).not.toContain(cmd);
    fireEvent.click(within(dialog).getByRole('button', { name: button }));
    await waitFor(() => expect(t.calls.filter((c) => c.cmd === cmd)).toEqual([{ cmd, args }]));
  });
});

describe('the analytics figures for the charts', () => {
  const revenue = (buckets: { period: string; revenue: number; transaction_count: number }[], total = 0) => ({
    granularity: 'day', buckets, total_revenue: total, currency: 'UZS',
  });
  const hours = (list: [number, number][]) => ({ hours: list.map(([hour, transaction_count]) => ({ hour, transaction_count, energy_wh: hour * 1000 })), busiest_hour: 0 });

  it('keeps one bar per period in the service order, an empty or unreadable period as 0', () => {
    const data = revenue(
      [
        { period: '2026-06-02', revenue: 18517, transaction_count: 1 },
        { period: '2026-06-01', revenue: 0, transaction_count: 0 },
        { period: '2026-06-03', revenue: null as unknown as number, transaction_count: 0 },
      ],
      18517,
    );
    // The periods in the page's date form, as every other date.
    expect(revenueSeries(data)).toEqual({ labels: ['02.06.2026', '01.06.2026', '03.06.2026'], values: [18517, 0, 0] });
    expect(revenueSeries(revenue([]))).toEqual({ labels: [], values: [] });
  });

  it('draws energy in kWh with one decimal', () => {
    const data = {
      granularity: 'month', total_energy_wh: 24695,
      buckets: [
        { period: '2026-05', energy_wh: 12345, transaction_count: 2 },
        { period: '2026-06', energy_wh: 12350, transaction_count: 1 },
        { period: '2026-07', energy_wh: 0, transaction_count: 0 },
      ],
    };
    expect(energySeries(data).values).toEqual([12.3, 12.4, 0]);
    expect(energyTotalKwh(data)).toBe('24,7');
  });

  it.each([
    ['hours the service left out are empty bars', [[9, 3], [18, 7]] as [number, number][], { 9: 3, 18: 7 }],
    ['an hour named twice adds up, one outside the day is left out', [[0, 1], [0, 2], [24, 5], [-1, 5]] as [number, number][], { 0: 3 }],
    ['no hours at all', [] as [number, number][], {}],
  ])('draws every hour of the day in order: %s', (_name, list, filled) => {
    const series = peakHourSeries(hours(list));
    expect(series.labels).toHaveLength(24);
    expect([series.labels[0], series.labels[9], series.labels[23]]).toEqual(['00:00', '09:00', '23:00']);
    expect(series.values).toEqual(Array.from({ length: 24 }, (_, h) => (filled as Record<number, number>)[h] ?? 0));
  });

  it('lists the ten busiest hours, the earlier hour first on a tie', () => {
    const busiest = busiestHours(hours(Array.from({ length: 24 }, (_, h) => [h, h % 12] as [number, number])));
    expect(busiest.map((h) => h.hour)).toEqual([11, 23, 10, 22, 9, 21, 8, 20, 7, 19]);
  });

  it('heads each section with the service total, not a sum of the shown periods', () => {
    expect(revenueTotal(revenue([{ period: 'p', revenue: 5, transaction_count: 1 }], 18517))).toBe('18\u00a0517 сум');
  });
});

describe('the texts of the list screens and the charging-service login', () => {
  const sources = import.meta.glob(
    ['./EvDashboardPage.tsx', './EvTransactionsPage.tsx', './EvIdTagsPage.tsx', './EvMonitoringPage.tsx', './EvAnalyticsPage.tsx', './CsmsLoginPage.tsx', './evListParts.tsx', './EvBarChart.tsx'],
    { query: '?raw', import: 'default', eager: true },
  );

  it('all come from the catalogue: no Russian text is written in the screens', () => {
    expect(Object.keys(sources)).toHaveLength(8);
    for (const [file, text] of Object.entries(sources)) expect(String(text).match(/[\u0400-\u04FF][^'"`<{]*/g), file).toBeNull();
  });
});
