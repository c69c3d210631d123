// csmsApi: the charging-service session commands (login, connect with the token, status,
// disconnect). The csms_ commands take flat camelCase keys and answer their record itself; a
// refusal rejects with the service's or the till's text.
import { invoke } from '@/api/request';
import type { CsmsConnectionStatus, CsmsLoginResult, LoginUser } from '@/api/records';

export type CsmsUser = LoginUser;
export type CsmsLoginAnswer = CsmsLoginResult;
export type CsmsConnectAnswer = CsmsConnectionStatus;

export const csmsApi = {
  testConnection: (args?: { csmsUrl: string | null; apiKey: string | null }) =>
    invoke('csms_test_connection', { csmsUrl: args?.csmsUrl ?? '', apiKey: args?.apiKey ?? '' }),
  getStatus: (_args?: Record<string, never>) => invoke('csms_get_status'),
  connect: (_args?: Record<string, never>) => invoke('csms_connect'),
  disconnect: (_args?: Record<string, never>) => invoke('csms_disconnect'),
  getChargePoints: (_args?: Record<string, never>) => invoke('csms_get_charge_points'),
  getChargePoint: (args: { chargePointId: string }) => invoke('csms_get_charge_point', args),
  login: (args: { csmsUrl: string; username: string; password: string }) => invoke('csms_login', args),
  connectWithJwt: (args: { csmsUrl: string; jwtToken: string | null }) => invoke('csms_connect_with_jwt', args),
  updateConnectorPricing: (chargePointId: string, connectorId: number, pricePerKwh: number, currency = 'UZS') =>
    invoke('csms_update_connector_pricing', { chargePointId, connectorId, pricePerKwh, currency }),
};
