// The EV screens' server calls whose answers the screen keeps, one command store per screen: each
// call runs with the screen's `loading` set and its failure kept in `error` (and raised again for
// the screen's own message). The charge points shared by the station screens and the home cards
// live in csmsStationsStore.ts; the ID tags and API keys keep their lists here.
import { create } from 'zustand';
import type { CsmsApiKey, CsmsIdTag } from '@/api/records';
import { translate } from '@/i18n';
import { createCommandStore } from '@/stores/commandStore';
import { csmsApi } from '@/features/ev/csmsApi';
import { csmsSessionsApi } from '@/features/ev/csmsSessionsApi';
import { csmsStationsApi } from '@/features/ev/csmsStationsApi';

/** The list screens' question whether the service is connected. */
export const useCsmsStatusStore = createCommandStore({
  getStatus: csmsApi.getStatus,
});

/** The service's own login: the charge points read once it connected. */
export const useCsmsLoginStore = createCommandStore({
  loadChargePoints: csmsStationsApi.list,
});

/** The charge points screen: registering a new one, the dispensers linked to one, deleting one. */
export const useStationListStore = createCommandStore({
  create: csmsStationsApi.create,
  linkedDispensers: csmsStationsApi.linkedDispensers,
  remove: csmsStationsApi.remove,
});

/** The EV charger fields of the dispenser form: the charge points to bind to, and a new one. */
export const useChargePointFieldsStore = createCommandStore({
  list: csmsStationsApi.list,
  create: csmsStationsApi.create,
});

/** One charge point's screen: the stop of a charge, its transactions and their figures, the
 *  prices and shift figures, the station commands and the configuration keys. */
export const useStationStore = createCommandStore({
  remoteStop: csmsSessionsApi.remoteStop,
  forceStop: csmsSessionsApi.forceStop,
  activeTransactions: csmsSessionsApi.activeTransactions,
  transactionStats: csmsSessionsApi.transactionStats,
  shiftData: csmsStationsApi.shiftData,
  updatePricing: csmsStationsApi.updatePricing,
  clearCache: csmsStationsApi.clearCache,
  reset: csmsStationsApi.reset,
  triggerMessage: csmsStationsApi.triggerMessage,
  unlockConnector: csmsStationsApi.unlockConnector,
  changeAvailability: csmsStationsApi.changeAvailability,
  getConfiguration: csmsStationsApi.getConfiguration,
  changeConfiguration: csmsStationsApi.changeConfiguration,
});

/** The service's transactions, a page at a time. */
export const useEvTransactionsStore = createCommandStore({
  transactions: csmsSessionsApi.transactions,
});

/** The analytics of a period. */
export const useEvAnalyticsStore = createCommandStore({
  summary: csmsSessionsApi.summary,
  revenue: csmsSessionsApi.revenue,
  energy: csmsSessionsApi.energy,
  peakHours: csmsSessionsApi.peakHours,
  stationUptime: csmsSessionsApi.stationUptime,
});

/** The heartbeat monitoring. */
export const useEvMonitoringStore = createCommandStore({
  monitoringStats: csmsSessionsApi.monitoringStats,
  heartbeats: csmsSessionsApi.heartbeats,
});

interface IdTagsState {
  idTags: CsmsIdTag[];
  loading: boolean;
  error: string | null;
  load: () => Promise<void>;
  replace: (tag: CsmsIdTag) => void;
  /** Each change answers the changed tag and puts it in the list; a failure is raised. */
  create: (request: Parameters<typeof csmsSessionsApi.createIdTag>[0]) => Promise<CsmsIdTag>;
  update: (idTag: string, request: Partial<CsmsIdTag>) => Promise<CsmsIdTag>;
  block: (idTag: string) => Promise<CsmsIdTag>;
  unblock: (idTag: string) => Promise<CsmsIdTag>;
  remove: (idTag: string) => Promise<void>;
}

/** The service's ID tags. Only the list's load sets `loading` and `error`. */
export const useIdTagsStore = create<IdTagsState>()((set, get) => {
  const kept = async (work: Promise<CsmsIdTag>) => {
    const tag = await work;
    get().replace(tag);
    return tag;
  };
  return {
    idTags: [],
    loading: false,
    error: null,
    load: async () => {
      set({ loading: true });
      try {
        set({ idTags: (await csmsSessionsApi.listIdTags(null, null)) ?? [], loading: false, error: null });
      } catch (e) {
        set({ loading: false, error: e instanceof Error && e.message ? e.message : 'ev_lists.id_tags.load_error' });
      }
    },
    replace: (tag) =>
      set((s) => ({ idTags: s.idTags.some((t) => t.id_tag === tag.id_tag) ? s.idTags.map((t) => (t.id_tag === tag.id_tag ? tag : t)) : [...s.idTags, tag] })),
    create: (request) => kept(csmsSessionsApi.createIdTag(request)),
    update: (idTag, request) => kept(csmsSessionsApi.updateIdTag(idTag, request)),
    block: (idTag) => kept(csmsSessionsApi.blockIdTag(idTag)),
    unblock: (idTag) => kept(csmsSessionsApi.unblockIdTag(idTag)),
    remove: async (idTag) => {
      await csmsSessionsApi.deleteIdTag(idTag);
      set((s) => ({ idTags: s.idTags.filter((t) => t.id_tag !== idTag) }));
    },
  };
});

interface ApiKeysState {
  apiKeys: CsmsApiKey[];
  loading: boolean;
  error: string | null;
  load: () => Promise<void>;
  /** A new key, added to the list; answers its secret, shown once and kept nowhere. */
  create: (name: string, scopes: string[], expiresInDays: number | null) => Promise<string>;
  revoke: (id: string) => Promise<void>;
}

/** The service's API keys. Only the list's load sets `loading` and `error`. */
export const useApiKeysStore = create<ApiKeysState>()((set) => ({
  apiKeys: [],
  loading: false,
  error: null,
  load: async () => {
    set({ loading: true });
    try {
      set({ apiKeys: (await csmsSessionsApi.listApiKeys()) ?? [], loading: false, error: null });
    } catch (e) {
      set({ loading: false, error: e instanceof Error && e.message ? e.message : translate('ev_api_keys.load_error') });
    }
  },
  create: async (name, scopes, expiresInDays) => {
    const made = await csmsSessionsApi.createApiKey(name, scopes, expiresInDays);
    set((s) => ({ apiKeys: [...s.apiKeys, made.api_key] }));
    return made.key;
  },
  revoke: async (id) => {
    await csmsSessionsApi.revokeApiKey(id);
    set((s) => ({ apiKeys: s.apiKeys.filter((k) => k.id !== id) }));
  },
}));
