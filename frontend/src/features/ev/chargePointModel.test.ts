import { describe, expect, it } from 'vitest';
import type { CsmsChargePoint, CsmsConnector } from '@/api/records';
import { configGroup, groupConfiguration, pointCounts, pointDisplayStatus, toHundredths, triggerMessages } from '@/features/ev/chargePointModel';

const connector = (id: number, status: string): CsmsConnector => ({ id, connector_id: id, status });
const point = (is_online: boolean, statuses: string[], status = 'Available'): CsmsChargePoint => ({
  id: 'p',
  identity: 'p',
  status,
  is_online,
  connectors: statuses.map((s, i) => connector(i, s)),
});

describe('the charge-point helpers', () => {
  it.each([
    ['offline whatever its connectors do', point(false, ['x', 'Charging']), 'offline'],
    ['charging in any letter case', point(true, ['x', 'CHARGING']), 'charging'],
    ['online otherwise', point(true, ['x', 'Available']), 'online'],
  ] as const)('display status: %s', (_name, p, status) => {
    expect(pointDisplayStatus(p)).toBe(status);
  });

  it('counts leave the whole charge point (connector 0) out', () => {
    const points = [
      point(true, ['Faulted', 'Charging', 'Available']),
      point(false, ['x', 'Available'], 'Faulted'),
      point(true, ['x', 'faulted']),
      point(true, ['Charging', 'Available']),
    ];
    expect(pointCounts(points)).toEqual({ online: 3, charging: 1, faulted: 2, connectors: 5 });
    // The service numbers its connector records on its own: only `connector_id` tells connector 0.
    const numbered = { ...point(true, ['Faulted', 'Available']), connectors: point(true, ['Faulted', 'Available']).connectors.map((c) => ({ ...c, id: c.id + 40 })) };
    expect(pointCounts([numbered])).toEqual({ online: 1, charging: 0, faulted: 0, connectors: 1 });
  });

  it.each([
    [1234.5, 123450],
    [0.015, 2],
    [1500, 150000],
  ])('%s units per kWh are sent as %s hundredths', (units, hundredths) => {
    expect(toHundredths(units)).toBe(hundredths);
  });

  it.each([
    ['HeartbeatInterval', 'Connectivity'],
    ['LocalAuthListEnabled', 'LocalAuthList'],
    ['MeterValueSampleInterval', 'Metering'],
    ['ChargeProfileMaxStackLevel', 'Charging'],
    ['NumberOfConnectors', 'Charging'],
    ['SupportedFeatureProfiles', 'Core'],
    ['AuthorizeRemoteTxRequests', 'Other'],
  ])('the key %s belongs to %s', (key, group) => {
    expect(configGroup(key)).toBe(group);
  });

  it('groups come in display order, empty ones left out', () => {
    const values = ['MeterValueSampleInterval', 'SupportedFeatureProfiles', 'Foo', 'WebSocketPingInterval'].map((key) => ({
      key,
      readonly: false,
      value: null,
    }));
    expect(groupConfiguration(values).map(([g, list]) => [g, list.map((v) => v.key)])).toEqual([
      ['Core', ['SupportedFeatureProfiles']],
      ['Connectivity', ['WebSocketPingInterval']],
      ['Metering', ['MeterValueSampleInterval']],
      ['Other', ['Foo']],
    ]);
  });

  it.each([
    ['1.6', 'DiagnosticsStatusNotification', 'TransactionEvent'],
    ['2.0.1', 'TransactionEvent', 'DiagnosticsStatusNotification'],
    [null, 'DiagnosticsStatusNotification', 'TransactionEvent'],
  ])('version %s offers %s and not %s', (version, offered, absent) => {
    expect(triggerMessages(version)).toContain(offered);
    expect(triggerMessages(version)).not.toContain(absent);
  });
});
