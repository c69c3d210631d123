import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CsmsChargePoint, DispenserEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { dispatchEvent } from '@/events/dispatch';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';

const point = (id: string, is_online: boolean, statuses: string[] = ['Available', 'Available']): CsmsChargePoint => ({
  id,
  identity: id,
  status: 'Available',
  is_online,
  connectors: statuses.map((status, i) => ({ id: i + 1, connector_id: i + 1, status, error_code: 'NoError' })),
});

const charger = (id: string, chargePoint: string) => ({ id, name: id, dispenser_type: 'EvCharger', csms_charge_point_id: chargePoint, nozzles: [] }) as unknown as DispenserEntity;

const event = (type: string, data?: unknown) => dispatchEvent('CsmsEvent', data === undefined ? { type } : { type, data });
const meter = (data: Record<string, unknown>) => event('MeterValuesReceived', { charge_point_id: 'CP-1', connector_id: 1, ...data });
const meterOf1 = () => useCsmsStationsStore.getState().meterValues['CP-1:1'];
const stateOf = (id: string) => useCsmsStationsStore.getState().chargePoints.find((p) => p.id === id);
const online = (dispenser: string) => useDispenserStore.getState().communicationStatus[dispenser];

/** Lets the reloads an event starts answer. */
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the charging-station store', () => {
  let transport: FakeTransport;
  let off: () => void;
  beforeEach(() => {
    transport = new FakeTransport()
      // A reload answers the record as the store holds it.
      .answer('csms_get_charge_point', (a) => ok(stateOf(String(a?.chargePointId)) ?? point(String(a?.chargePointId), true)))
      .answer('csms_get_transactions', ok([]));
    setTransport(transport);
    useCsmsStationsStore.setState({
      chargePoints: [point('CP-1', true), point('CP-2', false)],
      selectedChargePoint: null,
      transactions: [],
      meterValues: {},
      sessions: {},
      ended: {},
      error: null,
    });
    useDispenserStore.setState({ dispensers: [charger('ev-1', 'CP-1'), charger('ev-2', 'CP-2')], communicationStatus: {} });
    off = followCsmsEvents();
  });
  afterEach(() => off());

  it('marks charge points and their chargers online and offline from the events', async () => {
    await event('ChargePointDisconnected', { charge_point_id: 'CP-1', timestamp: 't', reason: null });
    expect(stateOf('CP-1')?.is_online).toBe(false);
    expect(online('ev-1')).toBe(false);

    await event('HeartbeatReceived', { charge_point_id: 'CP-2' });
    expect(stateOf('CP-2')?.is_online).toBe(true);
    expect(online('ev-2')).toBe(true);

    // A heartbeat of an unknown charge point adds nothing; its connection or a connector state does.
    await event('HeartbeatReceived', { charge_point_id: 'CP-9' });
    expect(stateOf('CP-9')).toBeUndefined();
    await event('ConnectorStatusChanged', { charge_point_id: 'CP-9', connector_id: 1, status: 'Available', error_code: 'NoError' });
    expect(stateOf('CP-9')).toMatchObject({ is_online: true, connectors: [{ connector_id: 1, status: 'Available' }] });

    transport.answer('csms_get_charge_point', ok(point('CP-1', true, ['Charging', 'Available'])));
    await event('ChargePointConnected', { charge_point_id: 'CP-1', ocpp_version: '1.6', timestamp: 't', remote_addr: null });
    expect(stateOf('CP-1')?.is_online).toBe(true);
    expect(online('ev-1')).toBe(true);
    await settle();
    expect(transport.calls).toContainEqual({ cmd: 'csms_get_charge_point', args: { chargePointId: 'CP-1' } });
    expect(stateOf('CP-1')?.connectors[0].status).toBe('Charging');
  });

  it('sets the charge point and connector states the events carry', async () => {
    useCsmsStationsStore.setState({ selectedChargePoint: point('CP-1', true) });
    await event('ChargePointStatusChanged', { charge_point_id: 'CP-1', old_status: 'Available', new_status: 'Faulted' });
    await event('ConnectorStatusChanged', { charge_point_id: 'CP-1', connector_id: 2, status: 'Faulted', error_code: 'GroundFailure' });
    const cp = stateOf('CP-1');
    expect(cp?.status).toBe('Faulted');
    expect(cp?.connectors[1]).toMatchObject({ connector_id: 2, status: 'Faulted', error_code: 'GroundFailure' });
    // The open screen's record follows as well.
    expect(useCsmsStationsStore.getState().selectedChargePoint?.connectors[1].status).toBe('Faulted');
    // The other charge point is untouched.
    expect(stateOf('CP-2')).toEqual(point('CP-2', false));
  });

  it('keeps the last readings, and drops late and out-of-order ones', async () => {
    await event('TransactionStarted', { charge_point_id: 'CP-1', connector_id: 1, transaction_id: 7 });
    await meter({ energy_wh: 1_000_500, energy_consumed_wh: 500, power_w: 11000, soc: 40 });
    // Power alone keeps energy and state of charge.
    await meter({ energy_wh: 1_000_500, power_w: 7000 });
    expect(meterOf1()).toEqual({ energy_wh: 1_000_500, energy_consumed_wh: 500, power_w: 7000, soc: 40 });
    await meter({ energy_wh: 1_002_000, energy_consumed_wh: 2000, power_w: 22000, soc: 45 });
    // A reading older than the one kept (less energy) changes nothing.
    await meter({ energy_wh: 1_001_000, energy_consumed_wh: 1000, power_w: 9000, soc: 42 });
    expect(meterOf1()).toEqual({ energy_wh: 1_002_000, energy_consumed_wh: 2000, power_w: 22000, soc: 45 });

    // The stop names only its transaction: its connector is the one that ran it.
    await event('TransactionStopped', { charge_point_id: 'CP-1', connector_id: null, transaction_id: 7, energy_consumed_kwh: 2 });
    expect(meterOf1()).toBeUndefined();
    expect(stateOf('CP-1')?.connectors[0]).toMatchObject({ status: 'Available', error_code: 'NoError' });
    // A reading that arrives after the stop is a late one.
    await meter({ energy_consumed_wh: 2100, power_w: 500 });
    expect(meterOf1()).toBeUndefined();

    // The next session reads again, from its own start.
    await event('TransactionStarted', { charge_point_id: 'CP-1', connector_id: 1, transaction_id: 8 });
    await meter({ energy_consumed_wh: 10, power_w: 3000 });
    expect(meterOf1()).toEqual({ energy_wh: undefined, energy_consumed_wh: 10, power_w: 3000, soc: undefined });
    await settle();
    expect(transport.commands()).toContain('csms_get_transactions');
  });

  it('reads a new session whose start was not heard once its connector charges again', async () => {
    await meter({ energy_consumed_wh: 4000, power_w: 11000 });
    await event('TransactionStopped', { charge_point_id: 'CP-1', connector_id: 1, transaction_id: 3, energy_consumed_kwh: 4 });
    await meter({ energy_consumed_wh: 50, power_w: 11000 });
    expect(meterOf1()).toBeUndefined();
    await event('ConnectorStatusChanged', { charge_point_id: 'CP-1', connector_id: 1, status: 'Charging', error_code: 'NoError' });
    await meter({ energy_consumed_wh: 50, power_w: 11000 });
    expect(meterOf1()).toMatchObject({ energy_consumed_wh: 50, power_w: 11000 });
  });

  it('keeps list records that did not change and copies the online flags to the chargers', async () => {
    const before = useCsmsStationsStore.getState().chargePoints;
    transport.answer('csms_get_charge_points', ok([point('CP-1', true), point('CP-2', true)]));
    await useCsmsStationsStore.getState().loadChargePoints();
    const after = useCsmsStationsStore.getState().chargePoints;
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect([online('ev-1'), online('ev-2')]).toEqual([true, true]);

    transport.answer('csms_get_charge_points', ok([point('CP-1', true), point('CP-2', true)]));
    await useCsmsStationsStore.getState().loadChargePoints();
    expect(useCsmsStationsStore.getState().chargePoints).toBe(after);

    transport.answer('csms_get_charge_points', { ok: false, value: 'CSMS недоступен' });
    await expect(useCsmsStationsStore.getState().loadChargePoints()).rejects.toThrow('CSMS недоступен');
    expect(useCsmsStationsStore.getState()).toMatchObject({ error: 'CSMS недоступен', chargePoints: after, loading: false });
  });

  it('keeps the connection failure and reads the list again when the connection returns', async () => {
    await meter({ energy_consumed_wh: 9000, power_w: 11000 });
    await event('ConnectionLost', { error: 'connection reset' });
    expect(useCsmsStationsStore.getState().connectionStatus.error).toBe('connection reset');
    transport.answer('csms_get_charge_points', ok([point('CP-1', false), point('CP-2', true)]));
    await event('ConnectionRestored');
    await settle();
    expect(useCsmsStationsStore.getState().connectionStatus.error).toBeNull();
    // A new session's first reading after the gap is taken, though it holds less energy.
    await meter({ energy_consumed_wh: 100, power_w: 7000 });
    expect(meterOf1()).toMatchObject({ energy_consumed_wh: 100, power_w: 7000 });
    expect([stateOf('CP-1')?.is_online, online('ev-1'), online('ev-2')]).toEqual([false, false, true]);
  });

  it('marks the service not connected when the status cannot be read, and empties on disconnect', async () => {
    transport.answer('csms_get_status', { ok: false, value: 'CSMS клиент не подключён' });
    await useCsmsStationsStore.getState().refreshStatus();
    expect(useCsmsStationsStore.getState().connectionStatus).toMatchObject({ connected: false, error: 'CSMS клиент не подключён' });

    useCsmsStationsStore.setState({ meterValues: { 'CP-1:1': { power_w: 1 } } });
    transport.answer('csms_disconnect', ok({ connected: false, charge_points_online: 0 }));
    await useCsmsStationsStore.getState().disconnect();
    expect(useCsmsStationsStore.getState()).toMatchObject({ chargePoints: [], meterValues: {}, selectedChargePoint: null });
  });

  it('stops following when the last follower leaves', async () => {
    const second = followCsmsEvents();
    off();
    await event('ChargePointDisconnected', { charge_point_id: 'CP-1', timestamp: 't', reason: null });
    expect(stateOf('CP-1')?.is_online).toBe(false);
    second();
    await event('ChargePointConnected', { charge_point_id: 'CP-1', ocpp_version: '1.6', timestamp: 't', remote_addr: null });
    expect(stateOf('CP-1')?.is_online).toBe(false);
    off = followCsmsEvents();
  });
});
