// csmsSessionsApi: the EV charge of the home card (`ev_start_charging`, `ev_stop_charging`) and
// the charging service's remote control, transactions, ID tags, API keys, analytics and
// monitoring. The csms_ commands take flat camelCase keys and answer their data itself; a
// refusal rejects with the service's or the till's text.
import { invokeDirect } from '@/api/request';
import type {
  CsmsAnalyticsSummary, CsmsApiKey, CsmsCreatedApiKeyResponse, CsmsCreateIdTagRequest, CsmsEnergyData, CsmsHeartbeatInfo, CsmsIdTag,
  CsmsMonitoringStats, CsmsPeakHoursData, CsmsRevenueData, CsmsStationUptime, CsmsStationUptimeData, CsmsTransaction, CsmsTransactionStats,
  PresetType,
} from '@/api/records';

export type {
  CsmsAnalyticsSummary, CsmsApiKey, CsmsEnergyData, CsmsHeartbeatInfo, CsmsIdTag, CsmsMonitoringStats, CsmsPeakHoursData, CsmsRevenueData,
  CsmsStationUptime, CsmsTransaction,
};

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
    flat<CsmsTransactionStats>('csms_get_transaction_stats', { chargePointId }),
  activeTransactions: (chargePointId: string) => flat<CsmsTransaction[]>('csms_get_active_transactions', { chargePointId }),
  transactions: (page: number | null, limit: number | null) => flat<CsmsTransaction[]>('csms_get_transactions', { page, limit }),

  listIdTags: (page: number | null, limit: number | null) => flat<CsmsIdTag[]>('csms_list_id_tags', { page, limit }),
  getIdTag: (idTag: string) => flat<CsmsIdTag>('csms_get_id_tag', { idTag }),
  createIdTag: (request: Partial<CsmsCreateIdTagRequest> & { id_tag: string }) => flat<CsmsIdTag>('csms_create_id_tag', { request }),
  updateIdTag: (idTag: string, request: Partial<CsmsIdTag>) => flat<CsmsIdTag>('csms_update_id_tag', { idTag, request }),
  deleteIdTag: (idTag: string) => flat<string>('csms_delete_id_tag', { idTag }),
  blockIdTag: (idTag: string) => flat<CsmsIdTag>('csms_block_id_tag', { idTag }),
  unblockIdTag: (idTag: string) => flat<CsmsIdTag>('csms_unblock_id_tag', { idTag }),

  listApiKeys: () => flat<CsmsApiKey[]>('csms_list_api_keys'),
  createApiKey: (name: string, scopes: string[], expiresInDays: number | null) =>
    flat<CsmsCreatedApiKeyResponse>('csms_create_api_key', { request: { name, scopes, expires_in_days: expiresInDays } }),
  revokeApiKey: (id: string) => flat<string>('csms_revoke_api_key', { id }),

  monitoringStats: () => flat<CsmsMonitoringStats>('csms_monitoring_stats'),
  heartbeats: () => flat<CsmsHeartbeatInfo[]>('csms_monitoring_heartbeats'),
  summary: () => flat<CsmsAnalyticsSummary>('csms_analytics_summary'),
  revenue: (granularity: string | null, days: number | null) => flat<CsmsRevenueData>('csms_analytics_revenue', { granularity, days }),
  energy: (granularity: string | null, days: number | null) => flat<CsmsEnergyData>('csms_analytics_energy', { granularity, days }),
  peakHours: (days: number | null) => flat<CsmsPeakHoursData>('csms_analytics_peak_hours', { days }),
  stationUptime: () => flat<CsmsStationUptimeData>('csms_analytics_station_uptime'),
};
