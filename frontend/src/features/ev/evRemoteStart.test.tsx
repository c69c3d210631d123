import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import type { CsmsChargePoint, CsmsConnector, CsmsTransaction } from '@/api/records';
import { setTransport } from '@/app/transport';
import { dispatchEvent } from '@/events/dispatch';
import { FakeTransport, ok, type Answer } from '@/test/fakeTransport';
import { chargingTime } from '@/features/ev/EvConnectorCard';
import { EvStationDetailPage } from '@/features/ev/EvStationDetailPage';
import { useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { canStartFromHeader, canStartOnConnector, remoteStartArgs, startConnectors, type RemoteStartForm } from '@/features/ev/evRemoteStart';

const disabled = (e: HTMLElement) => (e as HTMLButtonElement).disabled;

const connector = (n: number, status: string, more: Partial<CsmsConnector> = {}): CsmsConnector => ({
  id: n,
  connector_id: n,
  status,
  error_code: 'NoError',
  ...more,
});

const point = (is_online: boolean, connectors: CsmsConnector[]): CsmsChargePoint => ({
  id: 'uuid-1',
  identity: 'CP-1',
  status: 'Available',
  is_online,
  vendor: 'Acme',
  model: 'DC-60',
  ocpp_version: '1.6',
  connectors: [connector(0, 'Available'), ...connectors],
});

/** A transport that answers the charge point screen's own reads for `cp`. */
const screenTransport = (cp: CsmsChargePoint) =>
  new FakeTransport()
    .answer('csms_get_charge_point', ok(cp))
    .answer('csms_get_active_transactions', ok([]))
    .answer('csms_get_transaction_stats', ok({ total: 0, active: 0, completed: 0, total_energy_kwh: 0 }));

/** Opens the screen of charge point CP-1 over `t`. */
function showScreen(t: FakeTransport): FakeTransport {
  setTransport(t);
  render(
    <MemoryRouter initialEntries={['/ev-stations/CP-1']}>
      <Routes>
        <Route path="/ev-stations/:id" element={<EvStationDetailPage />} />
      </Routes>
    </MemoryRouter>,
  );
  return t;
}

const card = (n: number) => screen.getAllByTestId('ev-connector-card').find((c) => c.dataset.connector === String(n))!;

describe('when a remote start is offered', () => {
  // The whole charge point's connector 0 is never a place to start, even when it reads "Available".
  const only = (status: string) => [connector(1, status)];
  it.each([
    // online, connectors, command running, header, card of connector 1
    [true, only('Available'), false, true, true],
    [true, only('available'), false, true, true],
    [true, only('Available'), true, false, true],
    [true, only('Preparing'), false, false, true],
    [true, only('Preparing'), true, false, true],
    [true, [connector(1, 'Preparing'), connector(2, 'Available')], false, true, true],
    [true, only('Charging'), false, false, false],
    [true, only('SuspendedEV'), false, false, false],
    [true, only('SuspendedEVSE'), false, false, false],
    [true, only('Finishing'), false, false, false],
    [true, only('Reserved'), false, false, false],
    [true, only('Unavailable'), false, false, false],
    [true, only('Faulted'), false, false, false],
    [true, [], false, false, null],
    [false, only('Available'), false, false, false],
    [false, only('Preparing'), false, false, false],
  ])('online %s, connectors %j, running %s: header %s, card %s', (online, connectors, running, header, card) => {
    const p = point(online, connectors);
    expect(canStartFromHeader(p, running)).toBe(header);
    if (card !== null) expect(canStartOnConnector(p, p.connectors[1])).toBe(card);
  });

  it('lists the available connectors in the dialog, and the one whose card opened it', () => {
    const p = point(true, [connector(1, 'Preparing'), connector(2, 'Available'), connector(3, 'Charging')]);
    expect(startConnectors(p, null).map((c) => c.connector_id)).toEqual([2]);
    expect(startConnectors(p, 1).map((c) => c.connector_id)).toEqual([1, 2]);
  });
});

describe("the remote start dialog's arguments", () => {
  const form = (more: Partial<RemoteStartForm>): RemoteStartForm => ({ idTag: 'DRVT_USER', connectorId: null, limitType: null, limitValue: '', ...more });
  it.each([
    ['automatic, no limit', {}, { idTag: 'DRVT_USER', connectorId: null, limitType: null, limitValue: null }],
    ['a connector and an energy limit', { connectorId: 2, limitType: 'energy', limitValue: '12.5' }, { connectorId: 2, limitType: 'energy', limitValue: 12.5 }],
    ['a comma as the point', { limitType: 'energy', limitValue: '0,1' }, { limitType: 'energy', limitValue: 0.1 }],
    ['an amount', { limitType: 'amount', limitValue: '50000' }, { limitType: 'amount', limitValue: 50000 }],
    ['a time', { limitType: 'time', limitValue: ' 60 ' }, { limitType: 'time', limitValue: 60 }],
    ['a limit without a value', { limitType: 'time', limitValue: '' }, { limitType: 'time', limitValue: null }],
    ['an unreadable value', { limitType: 'energy', limitValue: '12kWh' }, { limitType: 'energy', limitValue: null }],
    ['a value left behind without a limit', { limitType: null, limitValue: '40' }, { limitType: null, limitValue: null }],
    ['the tag trimmed', { idTag: '  TAG-7 ' }, { idTag: 'TAG-7' }],
  ] as [string, Partial<RemoteStartForm>, Partial<ReturnType<typeof remoteStartArgs>>][])('%s', (_name, more, expected) => {
    expect(remoteStartArgs(form(more))).toMatchObject(expected);
  });
});

describe("the charge point's screen", () => {
  beforeEach(() => {
    useCsmsStationsStore.setState({ chargePoints: [], selectedChargePoint: null, transactions: [], meterValues: {}, sessions: {}, ended: {}, error: null });
  });
  afterEach(cleanup);

  /** The screen of `cp`; remote starts answer `start`. */
  const open = (cp: CsmsChargePoint, start: Answer = ok('Accepted')) => showScreen(screenTransport(cp).answer('csms_remote_start', start));
  const starts = (t: FakeTransport) => t.calls.filter((c) => c.cmd === 'csms_remote_start').map((c) => c.args);

  it('starts from the header with an energy limit, closing the dialog at once and showing the answer', async () => {
    const t = open(point(true, [connector(1, 'Available'), connector(2, 'Charging')]));
    // The start is held open until the test lets its answer through.
    const answer = t.hold('csms_remote_start');
    const start = await screen.findByTestId('ev-station-start');
    expect(disabled(start)).toBe(false);
    fireEvent.click(start);
    const dialog = await screen.findByTestId('ev-start-dialog');
    expect(within(dialog).getByTestId<HTMLInputElement>('ev-start-id-tag').value).toBe('DRVT_USER');
    const choices = within(dialog).getByTestId('ev-start-connector');
    expect([...choices.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Авто-выбор', 'Коннектор #1']);
    fireEvent.change(within(dialog).getByTestId('ev-start-limit'), { target: { value: 'energy' } });
    within(dialog).getByText('Зарядка остановится при достижении указанной энергии');
    fireEvent.change(within(dialog).getByTestId('ev-start-value'), { target: { value: '12.5' } });
    fireEvent.click(within(dialog).getByTestId('ev-start-confirm'));

    await waitFor(() => expect(screen.queryByTestId('ev-start-dialog')).toBeNull());
    expect(starts(t)).toEqual([{ chargePointId: 'CP-1', idTag: 'DRVT_USER', connectorId: null, limitType: 'energy', limitValue: 12.5 }]);
    // While the start runs no second one can be asked for.
    expect(disabled(screen.getByTestId('ev-station-start'))).toBe(true);
    const reloads = t.commands().filter((c) => c === 'csms_get_charge_point').length;
    await act(async () => answer());
    expect((await screen.findByTestId('ev-start-outcome')).textContent).toBe('Команда старта принята: Accepted');
    expect(screen.getByTestId('ev-start-outcome').dataset.ok).toBe('true');
    await waitFor(() => expect(t.commands().filter((c) => c === 'csms_get_charge_point').length).toBeGreaterThan(reloads));
  });

  it.each([
    ['the service refuses', { ok: false, value: 'Charge point CP-1 is not connected' }, 'Charge point CP-1 is not connected'],
    ['the failure has no text', { ok: false, value: '' }, 'Не удалось запустить зарядку'],
  ])('shows the failure when %s', async (_name, answer, text) => {
    open(point(true, [connector(1, 'Available')]), answer);
    fireEvent.click(await screen.findByTestId('ev-station-start'));
    fireEvent.click(within(await screen.findByTestId('ev-start-dialog')).getByTestId('ev-start-confirm'));
    const box = await screen.findByTestId('ev-start-outcome');
    expect(box.textContent).toBe(text);
    expect(box.dataset.ok).toBe('false');
  });

  it("offers a preparing connector's start only on its card, with that connector chosen and no limit", async () => {
    const t = open(point(true, [connector(1, 'Preparing'), connector(2, 'Faulted', { error_code: 'GroundFailure', error_info: 'leak' })]));
    await screen.findByTestId('ev-station-start');
    expect(disabled(screen.getByTestId('ev-station-start'))).toBe(true);
    expect(within(card(2)).queryByTestId('ev-connector-start')).toBeNull();
    fireEvent.click(within(card(1)).getByTestId('ev-connector-start'));
    const dialog = await screen.findByTestId('ev-start-dialog');
    expect(within(dialog).getByTestId<HTMLSelectElement>('ev-start-connector').value).toBe('1');
    fireEvent.change(within(dialog).getByTestId('ev-start-limit'), { target: { value: 'time' } });
    fireEvent.change(within(dialog).getByTestId('ev-start-value'), { target: { value: '60' } });
    // Going back to no limit clears the value.
    fireEvent.change(within(dialog).getByTestId('ev-start-limit'), { target: { value: '' } });
    expect(within(dialog).queryByTestId('ev-start-value')).toBeNull();
    fireEvent.change(within(dialog).getByTestId('ev-start-id-tag'), { target: { value: '   ' } });
    expect(disabled(within(dialog).getByTestId('ev-start-confirm'))).toBe(true);
    fireEvent.change(within(dialog).getByTestId('ev-start-id-tag'), { target: { value: 'TAG-9' } });
    fireEvent.click(within(dialog).getByTestId('ev-start-confirm'));
    await screen.findByTestId('ev-start-outcome');
    expect(starts(t)).toEqual([{ chargePointId: 'CP-1', idTag: 'TAG-9', connectorId: 1, limitType: null, limitValue: null }]);
  });

  it('gives each connector status its badge and line, and an offline charge point only its flag', async () => {
    const statuses: [CsmsConnector, string, string | null][] = [
      [connector(1, 'Available', { price_per_kwh: 150000 }), 'Доступен', '✓ Готов к зарядке'],
      [connector(2, 'Preparing'), 'Подготовка', '⏳ Подготовка'],
      [connector(3, 'Charging'), 'Зарядка', null],
      [connector(4, 'SuspendedEV'), 'Приостановлен (EV)', null],
      [connector(5, 'SuspendedEVSE'), 'Приостановлен (EVSE)', null],
      [connector(6, 'Finishing'), 'Завершение', '⏳ Завершение'],
      [connector(7, 'Unavailable'), 'Недоступен', 'Коннектор отключён'],
      [connector(8, 'Faulted', { error_code: 'GroundFailure', error_info: 'leak' }), 'Ошибка (GroundFailure)', '⚠ Ошибка коннектора'],
    ];
    open(point(true, statuses.map(([c]) => c)));
    await screen.findByTestId('ev-station-start');
    for (const [c, badge, line] of statuses) {
      const shown = card(c.connector_id);
      expect(shown.querySelector('.kv-badge')?.textContent).toBe(badge);
      expect(within(shown).queryByTestId('ev-connector-line')?.textContent ?? null).toBe(line);
    }
    expect(card(1).textContent).toContain('1\u00a0500 сум/кВт·ч');
    expect(within(card(8)).getByTestId('ev-connector-error').textContent).toBe('GroundFailure — leak');
    expect(screen.getByTestId('ev-station-info').textContent).toContain('1 Активные сессии');

    cleanup();
    open(point(false, [connector(1, 'Available'), connector(2, 'Preparing')]));
    await screen.findByTestId('ev-station-start');
    expect(disabled(screen.getByTestId('ev-station-start'))).toBe(true);
    for (const n of [1, 2]) {
      expect(within(card(n)).getByTestId('ev-connector-line').textContent).toBe('Станция офлайн');
      expect(within(card(n)).queryByTestId('ev-connector-start')).toBeNull();
    }
  });

  it('follows a status change the service sends', async () => {
    open(point(true, [connector(1, 'Preparing')]));
    await screen.findByTestId('ev-station-start');
    expect(disabled(screen.getByTestId('ev-station-start'))).toBe(true);
    await act(() =>
      dispatchEvent('CsmsEvent', {
        type: 'ConnectorStatusChanged',
        data: { charge_point_id: 'CP-1', connector_id: 1, status: 'Available', error_code: 'NoError', timestamp: 't' },
      }),
    );
    expect(disabled(screen.getByTestId('ev-station-start'))).toBe(false);
    expect(within(card(1)).getByTestId('ev-connector-line').textContent).toBe('✓ Готов к зарядке');
  });
});

describe("a charge's running time", () => {
  it.each([
    [0, '0 с'],
    [59.9, '59 с'],
    [60, '1 мин 0 с'],
    [3599, '59 мин 59 с'],
    [3600, '1 ч 0 мин 0 с'],
    [3723, '1 ч 2 мин 3 с'],
    [90061, '25 ч 1 мин 1 с'],
    // A start stamped ahead of this till's clock never shows a negative time.
    [-5, '0 с'],
  ])('reads %s s as "%s"', (seconds, text) => {
    expect(chargingTime(seconds)).toBe(text);
  });
});

describe("a connector's running transaction", () => {
  beforeEach(() => {
    useCsmsStationsStore.setState({ chargePoints: [], selectedChargePoint: null, transactions: [], meterValues: {}, sessions: {}, ended: {}, error: null });
  });
  afterEach(cleanup);

  const running = (id: number, connector_id: number, more: Partial<CsmsTransaction> = {}): CsmsTransaction => ({
    id,
    charge_point_id: 'CP-1',
    connector_id,
    id_tag: 'TAG',
    meter_start: 1000,
    last_meter_value: 4500,
    current_power_w: 7400,
    current_soc: 42,
    status: 'Active',
    started_at: new Date(Date.now() - 3723_000).toISOString(),
    ...more,
  });
  const open = (cp: CsmsChargePoint, transactions: CsmsTransaction[], stop: Answer = ok('Accepted')) => {
    const t = screenTransport(cp).answer('csms_get_transactions', ok(transactions)).answer('csms_remote_stop', stop);
    return showScreen(t);
  };
  const block = (n: number) => within(card(n)).queryByTestId('ev-connector-transaction');
  const stops = (t: FakeTransport) => t.calls.filter((c) => c.cmd === 'csms_remote_stop').map((c) => c.args);

  it('shows the block only on connectors in a charge, with its figures, and a stop only while charging or suspended', async () => {
    const cp = point(true, [
      connector(1, 'Charging'),
      connector(2, 'SuspendedEV'),
      connector(3, 'Finishing'),
      connector(4, 'Available'),
      connector(5, 'Unavailable'),
    ]);
    // Connector 4 reads free although the list still holds an open record: no block, its availability stays offered.
    open(cp, [running(77, 1), running(78, 2, { started_at: undefined }), running(79, 3), running(80, 4), running(81, 1, { status: 'Completed', stopped_at: 'x' })]);
    await waitFor(() => expect(block(1)?.dataset.transaction).toBe('77'));
    const first = block(1)!;
    expect(within(first).getByTestId('ev-connector-tx-id').textContent).toBe('#77');
    expect(within(first).getByTestId('ev-connector-tx-energy').textContent).toBe('3,50 kWh');
    expect(within(first).getByTestId('ev-connector-tx-power').textContent).toBe('7,4 kW');
    expect(within(first).getByTestId('ev-connector-tx-soc').textContent).toBe('42%');
    expect(within(first).getByTestId<HTMLProgressElement>('ev-connector-tx-bar').value).toBe(42);
    expect(within(first).getByTestId('ev-connector-tx-elapsed').textContent).toMatch(/^1 ч 2 мин \d+ с$/);
    expect(within(block(2)!).getByTestId('ev-connector-tx-elapsed').textContent).toBe('—');
    expect(within(card(1)).queryByTestId('ev-connector-line')).toBeNull();
    expect(within(card(1)).queryByTestId('ev-connector-unlock')).toBeNull();

    const presence = [1, 2, 3, 4, 5].map((n) => [
      n,
      block(n) !== null,
      within(card(n)).queryByTestId('ev-connector-stop') !== null,
      within(card(n)).queryByTestId('ev-connector-availability')?.textContent ?? null,
    ]);
    expect(presence).toEqual([
      [1, true, true, null],
      [2, true, true, null],
      [3, true, false, null],
      [4, false, false, 'Сделать недоступным'],
      [5, false, false, 'Сделать доступным'],
    ]);

    // The clock runs: the live reading and the next second replace what the record said.
    const before = within(first).getByTestId('ev-connector-tx-elapsed').textContent;
    await waitFor(() => expect(within(block(1)!).getByTestId('ev-connector-tx-elapsed').textContent).not.toBe(before), { timeout: 30000 });
    await act(() =>
      dispatchEvent('CsmsEvent', { type: 'MeterValuesReceived', data: { charge_point_id: 'CP-1', connector_id: 1, energy_consumed_wh: 5200, power_w: 11000, soc: 55, timestamp: 't' } }),
    );
    expect(within(block(1)!).getByTestId('ev-connector-tx-power').textContent).toBe('11,0 kW');
    expect(within(block(1)!).getByTestId('ev-connector-tx-energy').textContent).toBe('5,20 kWh');
    expect(within(block(1)!).getByTestId('ev-connector-tx-soc').textContent).toBe('55%');
  });

  it('hides the stop and the availability while the charge point is offline', async () => {
    open(point(false, [connector(1, 'Charging')]), [running(77, 1)]);
    await waitFor(() => expect(within(card(1)).getByTestId('ev-connector-line').textContent).toBe('Станция офлайн'));
    expect(block(1)).toBeNull();
    expect(within(card(1)).queryByTestId('ev-connector-stop')).toBeNull();
  });

  it.each([
    ['its transaction from the list', [running(77, 1)], {}, 77],
    ['the transaction the start event told', [], { 'CP-1:1': 91 }, 91],
    ['no transaction known: the connector', [], {}, 1],
  ])('stops with %s', async (_name, transactions, sessions, transactionId) => {
    useCsmsStationsStore.setState({ sessions });
    const t = open(point(true, [connector(1, 'Charging')]), transactions);
    await waitFor(() => expect(block(1)?.dataset.transaction).toBe(transactionId === 1 ? '' : String(transactionId)));
    fireEvent.click(within(card(1)).getByTestId('ev-connector-stop'));
    expect((await screen.findByTestId('ev-start-outcome')).textContent).toBe('Команда остановки принята: Accepted');
    expect(stops(t)).toEqual([{ chargePointId: 'CP-1', transactionId }]);
    // The charge point is read again once the station had time to act.
    const reads = t.commands().filter((c) => c === 'csms_get_charge_point').length;
    await waitFor(() => expect(t.commands().filter((c) => c === 'csms_get_charge_point').length).toBeGreaterThan(reads), { timeout: 30000 });
  });

  it.each([
    ['the service refuses', { ok: false, value: 'Transaction not found' }, 'Transaction not found'],
    ['the failure has no text', { ok: false, value: '' }, 'Не удалось остановить зарядку'],
  ])('shows the failure when %s', async (_name, answer, text) => {
    open(point(true, [connector(1, 'Charging')]), [running(77, 1)], answer);
    await waitFor(() => expect(block(1)?.dataset.transaction).toBe('77'));
    fireEvent.click(within(card(1)).getByTestId('ev-connector-stop'));
    const box = await screen.findByTestId('ev-start-outcome');
    expect(box.textContent).toBe(text);
    expect(box.dataset.ok).toBe('false');
  });
});
