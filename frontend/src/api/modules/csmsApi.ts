// csmsApi: the charging-service commands take flat camelCase keys and answer their payload
// itself; optional arguments are sent as null. The screens of the EV area add their methods.
import { invokeDirect } from '@/api/request';

const call =
  <A extends Record<string, unknown>>(cmd: string) =>
  <T = unknown>(args?: A) =>
    invokeDirect<T>(cmd, args ?? {});

export const csmsApi = {
  testConnection: call<{ csmsUrl: string | null; apiKey: string | null }>('csms_test_connection'),
  getStatus: call('csms_get_status'),
  connect: call('csms_connect'),
  disconnect: call('csms_disconnect'),
  getChargePoints: call('csms_get_charge_points'),
  getChargePoint: call<{ chargePointId: string }>('csms_get_charge_point'),
  login: call<{ csmsUrl: string; username: string; password: string }>('csms_login'),
  connectWithJwt: call<{ csmsUrl: string; jwtToken: string | null }>('csms_connect_with_jwt'),
  updateConnectorPricing: <T = unknown>(chargePointId: string, connectorId: number, pricePerKwh: number, currency = 'UZS') =>
    invokeDirect<T>('csms_update_connector_pricing', { chargePointId, connectorId, pricePerKwh, currency }),
};
