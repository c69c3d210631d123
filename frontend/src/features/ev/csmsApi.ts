// csmsApi: the charging-service commands take flat camelCase keys and answer their payload
// itself; optional arguments are sent as null. The screens of the EV area add their methods
// with the records of their answers.
import { invokeDirect } from '@/api/request';

export interface CsmsUser {
  username?: string;
  role?: string;
  [k: string]: unknown;
}

export interface CsmsLoginAnswer {
  success?: boolean;
  token?: string | null;
  user?: CsmsUser | null;
  error?: string | null;
}

export interface CsmsConnectAnswer {
  connected?: boolean;
  error?: string | null;
}

/** A method for one command: its flat arguments `A` and its answer `R`. */
const call =
  <A extends Record<string, unknown>, R>(cmd: string) =>
  (args?: A) =>
    invokeDirect<R>(cmd, args ?? {});

export const csmsApi = {
  testConnection: call<{ csmsUrl: string | null; apiKey: string | null }, CsmsConnectAnswer>('csms_test_connection'),
  getStatus: call<Record<string, never>, CsmsConnectAnswer>('csms_get_status'),
  connect: call<Record<string, never>, CsmsConnectAnswer>('csms_connect'),
  disconnect: call<Record<string, never>, unknown>('csms_disconnect'),
  getChargePoints: call<Record<string, never>, unknown[]>('csms_get_charge_points'),
  getChargePoint: call<{ chargePointId: string }, unknown>('csms_get_charge_point'),
  login: call<{ csmsUrl: string; username: string; password: string }, CsmsLoginAnswer>('csms_login'),
  connectWithJwt: call<{ csmsUrl: string; jwtToken: string | null }, CsmsConnectAnswer>('csms_connect_with_jwt'),
  updateConnectorPricing: (chargePointId: string, connectorId: number, pricePerKwh: number, currency = 'UZS') =>
    invokeDirect<unknown>('csms_update_connector_pricing', { chargePointId, connectorId, pricePerKwh, currency }),
};
