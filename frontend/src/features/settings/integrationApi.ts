// integrationApi: the accounting integration's commands (arguments under `params`, answers in the
// reply envelope).
import { invoke } from '@/api/request';
import type { SaveIntegrationSettingsDTO } from '@/api/records';
import { OUTBOX_PAGE_SIZE, type Period } from '@/features/settings/integrationModel';

export const integrationApi = {
  getSettings: () => invoke('integration_get_settings'),
  saveSettings: (settings: SaveIntegrationSettingsDTO) =>
    invoke('integration_save_settings', settings),
  checkConnection: (base_url: string, username: string, password: string | null) =>
    invoke('integration_check_connection', { base_url, username, password }),
  listOutbox: (status: string | null, page: number, per_page = OUTBOX_PAGE_SIZE) =>
    invoke('integration_list_outbox', { status, page, per_page }),
  getOutboxRow: (id: number) => invoke('integration_get_outbox_row', { id }),
  retryRow: (id: number) => invoke('integration_retry_row', { id }),
  retryFailed: () => invoke('integration_retry_failed'),
  resync: (period: Period) => invoke('integration_resync', { ...period, apply: false }),
  reconcile: (period: Period, apply: boolean) =>
    invoke('integration_reconcile', { ...period, apply }),
};
