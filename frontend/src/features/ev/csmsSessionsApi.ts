// csmsSessionsApi: the EV charge of the home card (`ev_start_charging`, `ev_stop_charging`) and
// the charging service's remote control, transactions, ID tags, API keys, analytics and
// monitoring. The csms_ commands take flat camelCase keys and answer their data itself; a
// refusal rejects with the service's or the till's text.
import { invokeDirect } from '@/api/request';
import type { PresetType } from '@/api/records';

export interface CsmsTransaction {
  id: number;
  charge_point_id: string;
  connector_id: number;
  id_tag: string;
  meter_start: number;
  meter_stop?: number | null;
  energy_consumed_wh?: number | null;
  status: string;
  started_at: string;
  stopped_at?: string | null;
  stop_reason?: string | null;
  current_power_w?: number | null;
  current_soc?: number | null;
  external_order_id?: string | null;
}

export interface CsmsIdTag {
  id_tag: string;
  parent_id_tag?: string | null;
  status: string;
  user_id?: string | null;
  name?: string | null;
  expiry_date?: string | null;
  max_active_transactions?: number | null;
  is_active: boolean;
  created_at: string;
  updated_at: string;
  last_used_at?: string | null;
}

export interface CsmsCreateIdTag {
  id_tag: string;
  name?: string | null;
  status?: string | null;
  expiry_date?: string | null;
  max_active_transactions?: number | null;
}

export interface CsmsApiKey {
  id: string;
  name: string;
  prefix: string;
  scopes: string[];
  is_active: boolean;
  created_at: string;
  expires_at?: string | null;
  last_used_at?: string | null;
}

export interface CsmsCreatedApiKey {
  key: string;
  api_key: CsmsApiKey;
}

export interface CsmsMonitoringStats {
  total: number;
  online: number;
  offline: number;
  stale: number;
}

export interface CsmsHeartbeatInfo {
  charge_point_id: string;
  last_heartbeat?: string | null;
  last_seen?: string | null;
  is_connected: boolean;
  status: string;
  seconds_since_heartbeat?: number | null;
}

export interface CsmsAnalyticsSummary {
  total_stations: number;
  stations_online: number;
  stations_offline: number;
  active_transactions: number;
  transactions_today: number;
  revenue_today: number;
  revenue_month: number;
  energy_today_wh: number;
  energy_month_wh: number;
  currency: string;
}

export interface CsmsPeriodBucket {
  period: string;
  revenue?: number;
  energy_wh?: number;
  transaction_count: number;
}

export interface CsmsRevenueData {
  granularity: string;
  buckets: CsmsPeriodBucket[];
  total_revenue: number;
  currency: string;
}

export interface CsmsEnergyData {
  granularity: string;
  buckets: CsmsPeriodBucket[];
  total_energy_wh: number;
}

export interface CsmsPeakHoursData {
  hours: { hour: number; transaction_count: number; energy_wh: number }[];
  busiest_hour: number;
}

export interface CsmsStationUptime {
  charge_point_id: string;
  vendor?: string | null;
  model?: string | null;
  status: string;
  is_connected: boolean;
  last_heartbeat?: string | null;
  seconds_since_heartbeat?: number | null;
  total_transactions: number;
  total_energy_wh: number;
}

export interface EvStart {
  dispenser_id: string;
  nozzle_id: string;
  preset_type: PresetType;
  preset_value: number;
  id_tag: string | null;
}

const flat = <R>(cmd: string, args: Record<string, unknown> = {}) => invokeDirect<R>(cmd, args);

export const csmsSessionsApi = {
  /** The new order's id. */
  startCharging: (dto: EvStart) => flat<string>('ev_start_charging', { params: dto }),
  stopCharging: (dispenserId: string) => flat<string>('ev_stop_charging', { params: { dispenser_id: dispenserId } }),

  remoteStart: (chargePointId: string, idTag: string, connectorId: number | null, limitType: string | null, limitValue: number | null) =>
    flat<string>('csms_remote_start', { chargePointId, idTag, connectorId, limitType, limitValue }),
  remoteStop: (chargePointId: string, transactionId: number) => flat<string>('csms_remote_stop', { chargePointId, transactionId }),
  forceStop: (transactionId: number) => flat<{ status: string; message?: string | null }>('csms_force_stop_transaction', { transactionId }),

  transactionStats: (chargePointId: string) =>
    flat<{ total: number; active: number; completed: number; total_energy_kwh: number }>('csms_get_transaction_stats', { chargePointId }),
  activeTransactions: (chargePointId: string) => flat<CsmsTransaction[]>('csms_get_active_transactions', { chargePointId }),
  transactions: (page: number | null, limit: number | null) => flat<CsmsTransaction[]>('csms_get_transactions', { page, limit }),

  listIdTags: (page: number | null, limit: number | null) => flat<CsmsIdTag[]>('csms_list_id_tags', { page, limit }),
  getIdTag: (idTag: string) => flat<CsmsIdTag>('csms_get_id_tag', { idTag }),
  createIdTag: (request: CsmsCreateIdTag) => flat<CsmsIdTag>('csms_create_id_tag', { request }),
  updateIdTag: (idTag: string, request: Partial<CsmsIdTag>) => flat<CsmsIdTag>('csms_update_id_tag', { idTag, request }),
  deleteIdTag: (idTag: string) => flat<string>('csms_delete_id_tag', { idTag }),
  blockIdTag: (idTag: string) => flat<CsmsIdTag>('csms_block_id_tag', { idTag }),
  unblockIdTag: (idTag: string) => flat<CsmsIdTag>('csms_unblock_id_tag', { idTag }),

  listApiKeys: () => flat<CsmsApiKey[]>('csms_list_api_keys'),
  createApiKey: (name: string, scopes: string[], expiresInDays: number | null) =>
    flat<CsmsCreatedApiKey>('csms_create_api_key', { request: { name, scopes, expires_in_days: expiresInDays } }),
  revokeApiKey: (id: string) => flat<string>('csms_revoke_api_key', { id }),

  monitoringStats: () => flat<CsmsMonitoringStats>('csms_monitoring_stats'),
  heartbeats: () => flat<CsmsHeartbeatInfo[]>('csms_monitoring_heartbeats'),
  summary: () => flat<CsmsAnalyticsSummary>('csms_analytics_summary'),
  revenue: (granularity: string | null, days: number | null) => flat<CsmsRevenueData>('csms_analytics_revenue', { granularity, days }),
  energy: (granularity: string | null, days: number | null) => flat<CsmsEnergyData>('csms_analytics_energy', { granularity, days }),
  peakHours: (days: number | null) => flat<CsmsPeakHoursData>('csms_analytics_peak_hours', { days }),
  stationUptime: () => flat<{ stations: CsmsStationUptime[] }>('csms_analytics_station_uptime'),
};
