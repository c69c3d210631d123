// The charge-point rules that need no page: the real connectors, a charge point's shown state and
// the list's counts, the power and energy texts, the service's hundredths, the configuration
// keys' groups and the messages a charger can be asked for.
import type { CsmsChargePoint, CsmsConfigValue, CsmsConnector } from '@/api/records';
import { formatFixed, formatNumber } from '@/lib/format';

/** The whole charge point's connector (`connector_id` 0) is left out of every count and list. */
export function realConnectors(point: CsmsChargePoint): CsmsConnector[] {
  return point.connectors.filter((c) => c.connector_id > 0);
}

const isCharging = (c: CsmsConnector) => c.status.toLowerCase() === 'charging';
const isFaulted = (c: CsmsConnector) => c.status.toLowerCase() === 'faulted';

export type PointDisplayStatus = 'offline' | 'charging' | 'online';

export function pointDisplayStatus(point: CsmsChargePoint): PointDisplayStatus {
  if (!point.is_online) return 'offline';
  return point.connectors.some(isCharging) ? 'charging' : 'online';
}

export interface PointCounts {
  online: number;
  charging: number;
  faulted: number;
  connectors: number;
}

export function pointCounts(points: CsmsChargePoint[]): PointCounts {
  return {
    online: points.filter((p) => p.is_online).length,
    charging: points.filter((p) => realConnectors(p).some(isCharging)).length,
    faulted: points.filter((p) => p.status.toLowerCase() === 'faulted' || realConnectors(p).some(isFaulted)).length,
    connectors: points.reduce((n, p) => n + realConnectors(p).length, 0),
  };
}

/** Power: kilowatts with one decimal from 1000 W, else whole watts; "—" when unknown. */
export function formatPower(watts: number | null | undefined): string {
  if (typeof watts !== 'number' || !Number.isFinite(watts)) return '—';
  return watts >= 1000 ? `${formatFixed(watts / 1000, 1)} kW` : `${formatNumber(Math.round(watts))} W`;
}

/** Energy: kilowatt-hours with two decimals from 1000 Wh, else whole watt-hours. */
export function formatEnergy(wattHours: number | null | undefined): string {
  const wh = typeof wattHours === 'number' && Number.isFinite(wattHours) ? wattHours : 0;
  return wh >= 1000 ? `${formatFixed(wh / 1000, 2)} kWh` : `${formatNumber(Math.round(wh))} Wh`;
}

/** The summed power and consumed energy of a charge point's charging connectors' readings. */
export function chargingTotals(readings: ({ power_w?: number | null; energy_consumed_wh?: number | null } | null)[]): {
  power_w: number;
  energy_wh: number;
} {
  let power = 0;
  let energy = 0;
  for (const m of readings) {
    power += Number(m?.power_w ?? 0);
    energy += Number(m?.energy_consumed_wh ?? 0);
  }
  return { power_w: power, energy_wh: energy };
}

/** Prices and amounts of the service are hundredths of the currency unit. */
export const fromHundredths = (value: number | null | undefined) => (value ?? 0) / 100;
export const toHundredths = (units: number) => Math.round(units * 100);

/** The configuration keys in their groups, in display order, empty groups left out. */
const CONFIG_GROUPS: [string, RegExp | null][] = [
  ['Core', /ChargePoint|Number|Supported/],
  ['Connectivity', /Heartbeat|Connection|WebSocket/],
  ['Metering', /Meter|Clock|Sample/],
  ['Charging', /Charge|Transaction|Connector/],
  ['LocalAuthList', /LocalAuth|Authorization/],
  ['Other', null],
];
const RULE_ORDER = ['Connectivity', 'LocalAuthList', 'Metering', 'Charging', 'Core'];

export function configGroup(key: string): string {
  for (const name of RULE_ORDER) {
    const rule = CONFIG_GROUPS.find(([n]) => n === name)?.[1];
    if (rule?.test(key)) return name;
  }
  return 'Other';
}

export function groupConfiguration(values: CsmsConfigValue[]): [string, CsmsConfigValue[]][] {
  return CONFIG_GROUPS.map(([name]) => [name, values.filter((v) => configGroup(v.key) === name)] as [string, CsmsConfigValue[]]).filter(
    ([, list]) => list.length > 0,
  );
}

/** The messages a charger can be asked for, by its protocol version. */
export function triggerMessages(ocppVersion: string | null | undefined): string[] {
  if (ocppVersion === '2.0.1' || ocppVersion === '2.1')
    return [
      'BootNotification', 'Heartbeat', 'MeterValues', 'StatusNotification', 'FirmwareStatusNotification',
      'TransactionEvent', 'SignChargingStationCertificate', 'LogStatusNotification', 'PublishFirmwareStatusNotification',
    ];
  return ['BootNotification', 'DiagnosticsStatusNotification', 'FirmwareStatusNotification', 'Heartbeat', 'MeterValues', 'StatusNotification'];
}
