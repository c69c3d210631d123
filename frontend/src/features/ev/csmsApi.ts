// csmsApi: the charging-service connection commands (the check of an address and key, status,
// connect and disconnect, the login with its token and its end, the one-step set-up). The csms_ commands
// take flat camelCase keys and answer their record itself; a refusal rejects with the service's
// or the till's text.
import { invoke } from '@/api/request';
import type { CsmsConnectionStatus, CsmsLoginResult, LoginUser } from '@/api/records';

export type CsmsUser = LoginUser;
export type CsmsLoginAnswer = CsmsLoginResult;
export type CsmsConnectAnswer = CsmsConnectionStatus;

export const csmsApi = {
  /** Checks an address and key without storing them. */
  testConnection: (csmsUrl: string, apiKey: string) => invoke('csms_test_connection', { csmsUrl, apiKey }),
  getStatus: () => invoke('csms_get_status'),
  connect: () => invoke('csms_connect'),
  disconnect: () => invoke('csms_disconnect'),
  /** Ends the charging screens' own login; the till's link with the stored key stays. */
  logout: () => invoke('csms_logout'),
  login: (args: { csmsUrl: string; username: string; password: string }) => invoke('csms_login', args),
  connectWithJwt: (args: { csmsUrl: string; jwtToken: string | null }) => invoke('csms_connect_with_jwt', args),
  /** Logs in to the service, creates an API key there and stores the address and key. */
  quickSetup: (csmsUrl: string, username: string, password: string) => invoke('csms_quick_setup', { csmsUrl, username, password }),
};
