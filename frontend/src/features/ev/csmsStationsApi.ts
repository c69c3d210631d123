// csmsStationsApi: the charge-point commands of the charging service. Each answers the service's
// record itself (no envelope); a failure arrives as the rejection's text.
import { invokeDirect } from '@/api/request';

export interface CsmsConnector {
  id: number;
  connector_id: number;
  status: string;
  error_code?: string | null;
  error_info?: string | null;
  price_per_kwh?: number | null;
  currency?: string | null;
  total_energy_delivered_wh?: number | null;
  total_amount_billed?: number | null;
  total_sessions?: number | null;
  shift_energy_wh?: number | null;
  shift_amount?: number | null;
  shift_transaction_count?: number | null;
  last_shift_reset?: string | null;
}

export interface CsmsChargePoint {
  id: string;
  identity: string;
  ocpp_version?: string | null;
  vendor?: string | null;
  model?: string | null;
  serial_number?: string | null;
  firmware_version?: string | null;
  status: string;
  is_online: boolean;
  connectors: CsmsConnector[];
  registered_at?: string | null;
  last_heartbeat?: string | null;
}

export interface LinkedDispenser {
  id: string;
  name: string;
}

export interface EvShiftConnectorRow {
  dispenser_name: string;
  charge_point_id: string;
  connector_id: number;
  connector_type: string | null;
  product_name: string;
  total_energy_kwh: number;
  total_amount: number;
  total_sessions: number;
  shift_energy_kwh: number;
  shift_amount: number;
  shift_sessions: number;
}

export interface CommandResponse {
  status: string;
  message: string | null;
}

export interface CsmsConfigValue {
  key: string;
  readonly: boolean;
  value: string | null;
}

export interface CsmsConfiguration {
  configuration: CsmsConfigValue[];
  unknown_keys: string[];
}

export interface NewChargePoint {
  id: string;
  vendor: string | null;
  model: string | null;
  serialNumber: string | null;
  numConnectors: number;
}

export const csmsStationsApi = {
  list: () => invokeDirect<CsmsChargePoint[]>('csms_get_charge_points'),
  get: (chargePointId: string) => invokeDirect<CsmsChargePoint>('csms_get_charge_point', { chargePointId }),
  create: (point: NewChargePoint) => invokeDirect<CsmsChargePoint>('csms_create_charge_point', { ...point }),
  remove: (chargePointId: string) => invokeDirect<string>('csms_delete_charge_point', { chargePointId }),
  linkedDispensers: (chargePointId: string) =>
    invokeDirect<LinkedDispenser[]>('csms_get_linked_dispensers', { chargePointId }),
  shiftData: () => invokeDirect<EvShiftConnectorRow[]>('csms_get_ev_shift_data'),
  updatePricing: (chargePointId: string, connectorId: number, pricePerKwh: number, currency: string) =>
    invokeDirect<string>('csms_update_connector_pricing', { chargePointId, connectorId, pricePerKwh, currency }),
  clearCache: (chargePointId: string) => invokeDirect<CommandResponse>('csms_clear_cache', { chargePointId }),
  changeAvailability: (chargePointId: string, connectorId: number, availabilityType: 'Operative' | 'Inoperative') =>
    invokeDirect<CommandResponse>('csms_change_availability', { chargePointId, connectorId, availabilityType }),
  triggerMessage: (chargePointId: string, message: string, connectorId: number | null = null) =>
    invokeDirect<CommandResponse>('csms_trigger_message', { chargePointId, message, connectorId }),
  unlockConnector: (chargePointId: string, connectorId: number) =>
    invokeDirect<CommandResponse>('csms_unlock_connector', { chargePointId, connectorId }),
  reset: (chargePointId: string, resetType: 'Soft' | 'Hard') =>
    invokeDirect<CommandResponse>('csms_reset_charge_point', { chargePointId, resetType }),
  getConfiguration: (chargePointId: string, keys: string[] | null = null) =>
    invokeDirect<CsmsConfiguration>('csms_get_configuration', { chargePointId, keys }),
  changeConfiguration: (chargePointId: string, key: string, value: string) =>
    invokeDirect<CommandResponse>('csms_change_configuration', { chargePointId, key, value }),
  resetShifts: () => invokeDirect<string>('csms_reset_ev_shifts'),
};

/** The whole charge point's connector (0) is left out of every count and list. */
export function realConnectors(point: CsmsChargePoint): CsmsConnector[] {
  return point.connectors.filter((c) => c.id > 0);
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
    charging: points.filter((p) => p.connectors.some(isCharging)).length,
    faulted: points.filter((p) => p.status.toLowerCase() === 'faulted' || p.connectors.some(isFaulted)).length,
    connectors: points.reduce((n, p) => n + realConnectors(p).length, 0),
  };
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

export interface CsmsConnectionStatus {
  connected: boolean;
  server_version: string | null;
  charge_points_online: number;
  last_check: string | null;
  error: string | null;
}

export interface CsmsQuickSetupAnswer {
  success: boolean;
  connection_status: CsmsConnectionStatus | null;
  api_key_name: string | null;
  error: string | null;
}

/** The connection commands the settings tab uses, with the status record they answer. */
export const csmsSettingsApi = {
  test: (csmsUrl: string, apiKey: string) => invokeDirect<CsmsConnectionStatus>('csms_test_connection', { csmsUrl, apiKey }),
  connect: () => invokeDirect<CsmsConnectionStatus>('csms_connect'),
  disconnect: () => invokeDirect<CsmsConnectionStatus>('csms_disconnect'),
  quickSetup: (csmsUrl: string, username: string, password: string) =>
    invokeDirect<CsmsQuickSetupAnswer>('csms_quick_setup', { csmsUrl, username, password }),
};
