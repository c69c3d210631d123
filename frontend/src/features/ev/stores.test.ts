// The EV screens' command stores: each call sends its command with the screen's arguments, reads
// `loading` while it runs and keeps a refusal in `error` while raising it; the ID tag and API key
// lists follow their changes.
import { beforeEach, describe, expect, it } from 'vitest';
import type { CsmsApiKey, CsmsIdTag } from '@/api/records';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { checkStoreCalls, type StoreCall } from '@/test/storeCalls';
import {
  useApiKeysStore, useChargePointFieldsStore, useCsmsLoginStore, useCsmsStatusStore, useEvAnalyticsStore, useEvMonitoringStore,
  useEvTransactionsStore, useIdTagsStore, useStationListStore, useStationStore,
} from '@/features/ev/stores';

const stores = {
  status: useCsmsStatusStore,
  login: useCsmsLoginStore,
  list: useStationListStore,
  fields: useChargePointFieldsStore,
  station: useStationStore,
  transactions: useEvTransactionsStore,
  analytics: useEvAnalyticsStore,
  monitoring: useEvMonitoringStore,
} as const;
type StoreName = keyof typeof stores;

const point = { id: 'CP9', vendor: null, model: 'DC-60', serialNumber: null, numConnectors: 2 };

const calls: StoreCall<StoreName>[] = [
  ['connection status', 'status', 'csms_get_status', () => useCsmsStatusStore.getState().getStatus(), {}],
  ['charge points after the login', 'login', 'csms_get_charge_points', () => useCsmsLoginStore.getState().loadChargePoints(), {}],
  ['a new charge point', 'list', 'csms_create_charge_point', () => useStationListStore.getState().create(point), point],
  ['linked dispensers', 'list', 'csms_get_linked_dispensers', () => useStationListStore.getState().linkedDispensers('CP-1'), { chargePointId: 'CP-1' }],
  ['charge point delete', 'list', 'csms_delete_charge_point', () => useStationListStore.getState().remove('CP-1'), { chargePointId: 'CP-1' }],
  ['charge points of the dispenser form', 'fields', 'csms_get_charge_points', () => useChargePointFieldsStore.getState().list(), {}],
  ['a charge point from the dispenser form', 'fields', 'csms_create_charge_point', () => useChargePointFieldsStore.getState().create(point), point],
  ['remote stop', 'station', 'csms_remote_stop', () => useStationStore.getState().remoteStop('CP-1', 77), { chargePointId: 'CP-1', transactionId: 77 }],
  ['force stop', 'station', 'csms_force_stop_transaction', () => useStationStore.getState().forceStop(77), { transactionId: 77 }],
  ['running transactions', 'station', 'csms_get_active_transactions', () => useStationStore.getState().activeTransactions('CP-1'), { chargePointId: 'CP-1' }],
  ['transaction figures', 'station', 'csms_get_transaction_stats', () => useStationStore.getState().transactionStats('CP-1'), { chargePointId: 'CP-1' }],
  ['shift figures', 'station', 'csms_get_ev_shift_data', () => useStationStore.getState().shiftData(), {}],
  // The price is in hundredths; the currency the operator typed goes with it.
  ['connector price', 'station', 'csms_update_connector_pricing', () => useStationStore.getState().updatePricing('CP-1', 2, 125050, 'USD'), { chargePointId: 'CP-1', connectorId: 2, pricePerKwh: 125050, currency: 'USD' }],
  ['clear cache', 'station', 'csms_clear_cache', () => useStationStore.getState().clearCache('CP-1'), { chargePointId: 'CP-1' }],
  ['hard reset', 'station', 'csms_reset_charge_point', () => useStationStore.getState().reset('CP-1', 'Hard'), { chargePointId: 'CP-1', resetType: 'Hard' }],
  ['trigger', 'station', 'csms_trigger_message', () => useStationStore.getState().triggerMessage('CP-1', 'Heartbeat'), { chargePointId: 'CP-1', message: 'Heartbeat', connectorId: null }],
  ['unlock', 'station', 'csms_unlock_connector', () => useStationStore.getState().unlockConnector('CP-1', 2), { chargePointId: 'CP-1', connectorId: 2 }],
  ['availability', 'station', 'csms_change_availability', () => useStationStore.getState().changeAvailability('CP-1', 2, 'Inoperative'), { chargePointId: 'CP-1', connectorId: 2, availabilityType: 'Inoperative' }],
  ['all configuration keys', 'station', 'csms_get_configuration', () => useStationStore.getState().getConfiguration('CP-1'), { chargePointId: 'CP-1', keys: null }],
  ['one variable', 'station', 'csms_get_configuration', () => useStationStore.getState().getConfiguration('CP-1', ['Clock.Time']), { chargePointId: 'CP-1', keys: ['Clock.Time'] }],
  ['configuration change', 'station', 'csms_change_configuration', () => useStationStore.getState().changeConfiguration('CP-1', 'HeartbeatInterval', '60'), { chargePointId: 'CP-1', key: 'HeartbeatInterval', value: '60' }],
  ['a page of transactions', 'transactions', 'csms_get_transactions', () => useEvTransactionsStore.getState().transactions(3, null), { page: 3, limit: null }],
  ['analytics summary', 'analytics', 'csms_analytics_summary', () => useEvAnalyticsStore.getState().summary(), {}],
  ['revenue', 'analytics', 'csms_analytics_revenue', () => useEvAnalyticsStore.getState().revenue('day', 7), { granularity: 'day', days: 7 }],
  ['energy', 'analytics', 'csms_analytics_energy', () => useEvAnalyticsStore.getState().energy('month', 365), { granularity: 'month', days: 365 }],
  ['peak hours', 'analytics', 'csms_analytics_peak_hours', () => useEvAnalyticsStore.getState().peakHours(30), { days: 30 }],
  ['station uptime', 'analytics', 'csms_analytics_station_uptime', () => useEvAnalyticsStore.getState().stationUptime(), {}],
  ['monitoring figures', 'monitoring', 'csms_monitoring_stats', () => useEvMonitoringStore.getState().monitoringStats(), {}],
  ['heartbeats', 'monitoring', 'csms_monitoring_heartbeats', () => useEvMonitoringStore.getState().heartbeats(), {}],
];

const tag = (id_tag: string, status = 'Accepted'): CsmsIdTag => ({ id_tag, status }) as CsmsIdTag;
const key = (id: string): CsmsApiKey => ({ id, name: id, prefix: id, scopes: [], is_active: true }) as unknown as CsmsApiKey;

describe('the EV screens\' command stores', () => {
  checkStoreCalls(stores, calls, 'Charge point CP-1 is not connected');
});

describe('the ID tag list', () => {
  beforeEach(() => useIdTagsStore.setState({ idTags: [tag('A'), tag('B')], loading: false, error: null }));

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>, CsmsIdTag, string[]]>([
    ['a new tag is added', () => useIdTagsStore.getState().create({ id_tag: 'C', status: 'Accepted' }), 'csms_create_id_tag', { request: { id_tag: 'C', status: 'Accepted' } }, tag('C'), ['A:Accepted', 'B:Accepted', 'C:Accepted']],
    ['an edited tag replaces its row', () => useIdTagsStore.getState().update('B', { name: 'Fleet' }), 'csms_update_id_tag', { idTag: 'B', request: { name: 'Fleet' } }, tag('B', 'Expired'), ['A:Accepted', 'B:Expired']],
    ['a blocked tag replaces its row', () => useIdTagsStore.getState().block('A'), 'csms_block_id_tag', { idTag: 'A' }, tag('A', 'Blocked'), ['A:Blocked', 'B:Accepted']],
    ['an unblocked tag replaces its row', () => useIdTagsStore.getState().unblock('A'), 'csms_unblock_id_tag', { idTag: 'A' }, tag('A'), ['A:Accepted', 'B:Accepted']],
  ])('%s', async (_name, action, cmd, args, answer, rows) => {
    const t = new FakeTransport().answer(cmd, ok(answer));
    setTransport(t);
    await action();
    expect(t.calls).toEqual([{ cmd, args }]);
    expect(useIdTagsStore.getState().idTags.map((x) => `${x.id_tag}:${x.status}`)).toEqual(rows);
  });

  it('a deleted tag leaves the list; a refused change leaves it as it was and is raised, not kept', async () => {
    const t = new FakeTransport().answer('csms_delete_id_tag', ok('ok')).answer('csms_block_id_tag', { ok: false, value: 'ID Tag не найден' });
    setTransport(t);
    await useIdTagsStore.getState().remove('A');
    expect(t.calls[0]).toEqual({ cmd: 'csms_delete_id_tag', args: { idTag: 'A' } });
    await expect(useIdTagsStore.getState().block('B')).rejects.toThrow('ID Tag не найден');
    expect(useIdTagsStore.getState()).toMatchObject({ idTags: [tag('B')], error: null });
  });
});

describe('the API key list', () => {
  beforeEach(() => useApiKeysStore.setState({ apiKeys: [key('k1')], loading: false, error: null }));

  it('a new key joins the list and its secret is only answered; a revoked one leaves it', async () => {
    const t = new FakeTransport()
      .answer('csms_create_api_key', ok({ key: 'csms_secret', api_key: key('k2') }))
      .answer('csms_revoke_api_key', ok('ok'));
    setTransport(t);
    expect(await useApiKeysStore.getState().create('Till', ['charge_points:read'], null)).toBe('csms_secret');
    expect(t.calls[0]).toEqual({ cmd: 'csms_create_api_key', args: { request: { name: 'Till', scopes: ['charge_points:read'], expires_in_days: null } } });
    expect(JSON.stringify(useApiKeysStore.getState())).not.toContain('csms_secret');
    await useApiKeysStore.getState().revoke('k1');
    expect(t.calls[1]).toEqual({ cmd: 'csms_revoke_api_key', args: { id: 'k1' } });
    expect(useApiKeysStore.getState().apiKeys.map((k) => k.id)).toEqual(['k2']);
  });
});
