// csmsSessionsApi: the EV charge of the home card (`ev_start_charging`, `ev_stop_charging`), the
// till's held charges and their settlement (`ev_held_charges`, `ev_settle_held_charge`), and
// the charging service's remote control, transactions, ID tags, API keys, analytics and
// monitoring. The csms_ commands take flat camelCase keys and answer their data itself; a
// refusal rejects with the service's or the till's text.
import { invoke } from '@/api/request';
import type { CsmsCreateIdTagRequest, CsmsIdTag, PresetType } from '@/api/records';

export interface EvStart {
  dispenser_id: string;
  nozzle_id: string;
  preset_type: PresetType;
  preset_value: number;
  id_tag: string | null;
}

export const csmsSessionsApi = {
  /** The new order's id. */
  startCharging: (dto: EvStart) => invoke('ev_start_charging', dto),
  stopCharging: (dispenserId: string) => invoke('ev_stop_charging', { dispenser_id: dispenserId }),
  heldCharges: () => invoke('ev_held_charges'),
  /** `at`: "last_checked" (the last figure that passed the checks) or "zero". */
  settleHeldCharge: (orderId: string, at: 'last_checked' | 'zero') => invoke('ev_settle_held_charge', { orderId, at }),

  remoteStart: (chargePointId: string, idTag: string, connectorId: number | null, limitType: string | null, limitValue: number | null) =>
    invoke('csms_remote_start', { chargePointId, idTag, connectorId, limitType, limitValue }),
  remoteStop: (chargePointId: string, transactionId: number) => invoke('csms_remote_stop', { chargePointId, transactionId }),
  forceStop: (transactionId: number) => invoke('csms_force_stop_transaction', { transactionId }),

  transactionStats: (chargePointId: string) => invoke('csms_get_transaction_stats', { chargePointId }),
  activeTransactions: (chargePointId: string) => invoke('csms_get_active_transactions', { chargePointId }),
  transactions: (page: number | null, limit: number | null) => invoke('csms_get_transactions', { page, limit }),

  listIdTags: (page: number | null, limit: number | null) => invoke('csms_list_id_tags', { page, limit }),
  createIdTag: (request: Partial<CsmsCreateIdTagRequest> & { id_tag: string }) => invoke('csms_create_id_tag', { request }),
  updateIdTag: (idTag: string, request: Partial<CsmsIdTag>) => invoke('csms_update_id_tag', { idTag, request }),
  deleteIdTag: (idTag: string) => invoke('csms_delete_id_tag', { idTag }),
  blockIdTag: (idTag: string) => invoke('csms_block_id_tag', { idTag }),
  unblockIdTag: (idTag: string) => invoke('csms_unblock_id_tag', { idTag }),

  listApiKeys: () => invoke('csms_list_api_keys'),
  createApiKey: (name: string, scopes: string[], expiresInDays: number | null) =>
    invoke('csms_create_api_key', { request: { name, scopes, expires_in_days: expiresInDays } }),
  revokeApiKey: (id: string) => invoke('csms_revoke_api_key', { id }),

  monitoringStats: () => invoke('csms_monitoring_stats'),
  heartbeats: () => invoke('csms_monitoring_heartbeats'),
  summary: () => invoke('csms_analytics_summary'),
  revenue: (granularity: string | null, days: number | null) => invoke('csms_analytics_revenue', { granularity, days }),
  energy: (granularity: string | null, days: number | null) => invoke('csms_analytics_energy', { granularity, days }),
  peakHours: (days: number | null) => invoke('csms_analytics_peak_hours', { days }),
  stationUptime: () => invoke('csms_analytics_station_uptime'),
};
