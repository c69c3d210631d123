// The settings tabs' command stores: each call sends its command with the tab's arguments, reads
// `loading` while it runs, and keeps a refusal in `error` while raising it to the tab.
import { describe } from 'vitest';
import { checkStoreCalls, type StoreCall } from '@/test/storeCalls';
import { useCsmsSettingsStore, useDeviceTabStore, useIntegrationStore } from '@/features/settings/store';

const stores = { device: useDeviceTabStore, csms: useCsmsSettingsStore, integration: useIntegrationStore } as const;
type StoreName = keyof typeof stores;

const period = { from: '2026-05-01', to: '2026-05-07' };
const settings = { enabled: true, base_url: 'https://books', username: 'till', password: null, doc_types: ['sale'], start_date: null };

const calls: StoreCall<StoreName>[] = [
  ['built-in receipt templates', 'device', 'get_default_receipt_templates', () => useDeviceTabStore.getState().getDefaultReceiptTemplates(), {}],
  ['built-in label template', 'device', 'get_default_label_template', () => useDeviceTabStore.getState().getDefaultLabelTemplate(), {}],
  ['check of an address and key', 'csms', 'csms_test_connection', () => useCsmsSettingsStore.getState().testConnection('https://csms', 'csms_key'), { csmsUrl: 'https://csms', apiKey: 'csms_key' }],
  ['connect', 'csms', 'csms_connect', () => useCsmsSettingsStore.getState().connect(), {}],
  ['disconnect', 'csms', 'csms_disconnect', () => useCsmsSettingsStore.getState().disconnect(), {}],
  ['one-step set-up', 'csms', 'csms_quick_setup', () => useCsmsSettingsStore.getState().quickSetup('https://csms', 'admin', 'pw'), { csmsUrl: 'https://csms', username: 'admin', password: 'pw' }],
  ['integration view', 'integration', 'integration_get_settings', () => useIntegrationStore.getState().getSettings(), {}],
  ['integration save', 'integration', 'integration_save_settings', () => useIntegrationStore.getState().saveSettings(settings), settings],
  ['connection check without a new password', 'integration', 'integration_check_connection', () => useIntegrationStore.getState().checkConnection('https://books', 'till', null), { base_url: 'https://books', username: 'till', password: null }],
  ['a journal page of 20', 'integration', 'integration_list_outbox', () => useIntegrationStore.getState().listOutbox('rejected', 3), { status: 'rejected', page: 3, per_page: 20 }],
  ['a journal row', 'integration', 'integration_get_outbox_row', () => useIntegrationStore.getState().getOutboxRow(41), { id: 41 }],
  ['a row sent again', 'integration', 'integration_retry_row', () => useIntegrationStore.getState().retryRow(41), { id: 41 }],
  ['the failed rows sent again', 'integration', 'integration_retry_failed', () => useIntegrationStore.getState().retryFailed(), {}],
  ['a period sent again, never applied', 'integration', 'integration_resync', () => useIntegrationStore.getState().resync(period), { ...period, apply: false }],
  ['a reconciliation that fixes', 'integration', 'integration_reconcile', () => useIntegrationStore.getState().reconcile(period, true), { ...period, apply: true }],
];

describe('the settings tabs\' command stores', () => {
  checkStoreCalls(stores, calls);
});
