// The settings tabs' server calls whose answers the tab keeps, one command store per tab: each
// call runs with the tab's `loading` set and its failure kept in `error` (and raised again for
// the tab's own message). The pairing and the engine's steering have their own store
// (syncSetupStore.ts); the device configuration is the shell's store.
import { createCommandStore } from '@/stores/commandStore';
import { csmsApi } from '@/features/ev/csmsApi';
import { deviceConfigApi } from '@/features/settings/deviceConfigApi';
import { integrationApi } from '@/features/settings/integrationApi';

/** The device tab: the built-in receipt and label templates its reset puts back. */
export const useDeviceTabStore = createCommandStore({
  getDefaultReceiptTemplates: deviceConfigApi.getDefaultReceiptTemplates,
  getDefaultLabelTemplate: deviceConfigApi.getDefaultLabelTemplate,
});

/** The charging-service tab: the check of an address and key, the connection and the one-step set-up. */
export const useCsmsSettingsStore = createCommandStore({
  testConnection: csmsApi.testConnection,
  connect: csmsApi.connect,
  disconnect: csmsApi.disconnect,
  quickSetup: csmsApi.quickSetup,
});

/** The integration tab and its cards: the settings view, the check, the journal and the period runs. */
export const useIntegrationStore = createCommandStore({ ...integrationApi });
