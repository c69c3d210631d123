// The sync settings' calls to the core: pairing by code or through the wizard, the engine's
// start, stop and immediate run, and the factory reset and unpair. `loading` is true while one
// runs; `error` holds the last failure's text (a pairing the portal refuses answers a reply with
// `success: false`, which is not a failure of the call).
import { create } from 'zustand';
import { actionRunner, type LoadingState } from '@/stores/runAction';
import { syncSetupApi, type PairingMode } from '@/features/settings/syncSetupApi';

export type EngineAction = 'connect' | 'disconnect' | 'force';
export type DeviceDrop = 'reset' | 'unpair';

type SetupArgs = Parameters<typeof syncSetupApi.complete>[0];

interface SyncSetupState extends LoadingState {
  pairByCode: (code: string, mode: PairingMode) => ReturnType<typeof syncSetupApi.setupByCode>;
  signIn: (serverUrl: string | null, login: string, password: string) => ReturnType<typeof syncSetupApi.login>;
  departments: (serverUrl: string | null, accessToken: string, companyId: string) => ReturnType<typeof syncSetupApi.departments>;
  completeSetup: (args: SetupArgs) => ReturnType<typeof syncSetupApi.complete>;
  engine: (action: EngineAction) => Promise<unknown>;
  /** Wipes the till's data ('reset') or unpairs it after a full sync ('unpair'). */
  dropDevice: (which: DeviceDrop) => Promise<unknown>;
}

export const useSyncSetupStore = create<SyncSetupState>()((set) => {
  const run = actionRunner(set);
  return {
    loading: false,
    error: null,
    pairByCode: (code, mode) => run(() => syncSetupApi.setupByCode(code, mode)),
    signIn: (serverUrl, login, password) => run(() => syncSetupApi.login(serverUrl, login, password)),
    departments: (serverUrl, accessToken, companyId) => run(() => syncSetupApi.departments(serverUrl, accessToken, companyId)),
    completeSetup: (args) => run(() => syncSetupApi.complete(args)),
    engine: (action) => run(() => syncSetupApi[action]()),
    dropDevice: (which) => run(() => (which === 'reset' ? syncSetupApi.resetLocalData() : syncSetupApi.unpair())),
  };
});
