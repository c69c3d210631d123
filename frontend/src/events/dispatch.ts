// Event dispatch of the main window: "HubEvent" to its handlers, charging-service events,
// and the sync events with their reloads.
import type { BridgeEvent, Transport, Unlisten } from '@/app/transport';
import { syncApi } from '@/features/settings/syncApi';
import { notifySyncState, useSyncStore, type SyncProgress, type SyncStatus } from '@/stores/syncStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { showWarnToast } from '@/app/toast';
import { evNoticeText, type EvNoticePayload } from '@/events/evNotice';

/** How long the words about an EV charge stay on the screen. */
export const EV_NOTICE_LIFE_MS = 15000;

type Handler = (payload: unknown) => void;
type Reloader = () => Promise<unknown>;

const hubHandlers = new Set<Handler>();
const csmsHandlers = new Map<string, Set<Handler>>();
const reloaders = new Map<string, Reloader>();
const evNoticeHandlers = new Set<Handler>();

/** Stores that follow "HubEvent" (orders, products, dispensers, card reads) register here. */
export function onHubEvent(handler: Handler): Unlisten {
  hubHandlers.add(handler);
  return () => hubHandlers.delete(handler);
}

/** Followers of the core's notices about an EV charge ("ev_charging_notice"), as sent. */
export function onEvNotice(handler: Handler): Unlisten {
  evNoticeHandlers.add(handler);
  return () => evNoticeHandlers.delete(handler);
}

/** Charging-service event handlers by event type ("ChargePointConnected", ...). */
export function onCsmsEvent(type: string, handler: Handler): Unlisten {
  let set = csmsHandlers.get(type);
  if (!set) {
    set = new Set();
    csmsHandlers.set(type, set);
  }
  set.add(handler);
  return () => set?.delete(handler);
}

/** What a sync change of a store's rows reloads, by reload name. */
export function registerReloader(name: string, reload: Reloader): void {
  reloaders.set(name, reload);
}

/** Entity type → the reloads it asks for. */
export const SYNC_RELOAD_MAP: Record<string, string[]> = {
  products: ['products'],
  department_product: ['products'],
  units: ['units'],
  marks: ['marks'],
  taxes: ['taxes'],
  cards: ['cards'],
  clients: ['clients'],
  dispensers: ['dispensers'],
  dispenser_ports: ['dispenser_ports'],
  tanks: ['tanks'],
  cameras: ['cameras'],
  discounts: ['discounts', 'products', 'groups'],
  groups: ['groups'],
  users: ['users'],
  company: ['device_config'],
};

/** Runs the reloads of the entity types, each once; failures are logged and skipped. */
export async function reloadEntityTypes(entityTypes: string[]): Promise<void> {
  const done = new Set<string>();
  for (const type of entityTypes) {
    for (const name of SYNC_RELOAD_MAP[type] ?? []) {
      if (done.has(name)) continue;
      done.add(name);
      const reload = reloaders.get(name);
      if (!reload) continue;
      try {
        await reload();
      } catch (e) {
        console.error(`[SyncRefresh] Failed to reload ${type}`, e);
      }
    }
  }
}

function dispatchHub(payload: unknown): void {
  for (const handler of Array.from(hubHandlers)) {
    try {
      handler(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

function dispatchCsms(payload: unknown): void {
  const p = payload as { type?: string; data?: unknown } | null;
  if (!p || typeof p.type !== 'string') return;
  for (const handler of Array.from(csmsHandlers.get(p.type) ?? [])) {
    try {
      handler(p.data);
    } catch (e) {
      console.error(e);
    }
  }
}

// The core keeps the rotated device token itself (sealed on AUTH_OK); the event only says that
// the session was authenticated and whether the token changed. The window stores the server's
// device id and refreshes its view of the device configuration; it never touches the token.
async function onSyncAuth(payload: unknown): Promise<void> {
  const p = (payload ?? {}) as { device_id?: string };
  try {
    if (p.device_id) await syncApi.saveDeviceId(p.device_id);
    await useDeviceConfigStore.getState().fetchDeviceConfig();
    notifySyncState('Connected');
  } catch (e) {
    console.error('[SyncRefresh] Failed to save device_id:', e);
  }
}

/** The effect of one event on the stores. */
export async function dispatchEvent(event: string, payload: unknown): Promise<void> {
  const sync = useSyncStore.getState();
  switch (event) {
    case 'HubEvent':
      return dispatchHub(payload);
    case 'CsmsEvent':
      return dispatchCsms(payload);
    case 'ev_charging_stopped': {
      // The core's payload: {energy_kwh, order_id, total_cost, transaction_id}.
      const p = (payload ?? {}) as { order_id?: unknown; energy_kwh?: unknown; total_cost?: unknown };
      console.info(`[EV] Charging stopped for order ${String(p.order_id)}`, p.energy_kwh, p.total_cost);
      return;
    }
    case 'ev_charging_notice': {
      // The core's notice about a charge (a figure of the service not billed, a charge that never
      // began) as a code with figures, worded in the screen's language.
      const text = evNoticeText(payload as EvNoticePayload | null);
      if (text) showWarnToast(text, EV_NOTICE_LIFE_MS);
      evNoticeHandlers.forEach((h) => h(payload));
      return;
    }
    case 'sync:status': {
      const state = (payload as SyncStatus | null)?.state ?? (typeof payload === 'string' ? payload : '');
      notifySyncState(state);
      sync.setState(state);
      return sync.refresh();
    }
    case 'sync:progress':
      return sync.setProgress(payload as SyncProgress);
    case 'sync:finished':
      sync.finish(payload);
      return sync.refresh();
    case 'sync:conflict':
      return sync.addConflict(payload);
    case 'sync:auth':
      return onSyncAuth(payload);
    case 'sync:complete': {
      const types = (payload as { entity_types?: string[] } | null)?.entity_types ?? [];
      await reloadEntityTypes(types);
      notifySyncState('Connected');
      return;
    }
    case 'sync:change': {
      const type = (payload as { entity_type?: string } | null)?.entity_type;
      if (type) await reloadEntityTypes([type]);
      return;
    }
    default:
      return;
  }
}

export const MAIN_WINDOW_EVENTS = [
  'HubEvent',
  'CsmsEvent',
  'ev_charging_stopped',
  'ev_charging_notice',
  'sync:status',
  'sync:progress',
  'sync:finished',
  'sync:conflict',
  'sync:auth',
  'sync:complete',
  'sync:change',
];

/** Subscribes the main window; the answer removes every subscription. */
export async function installSubscriptions(transport: Transport, events = MAIN_WINDOW_EVENTS): Promise<Unlisten> {
  const unlistens = await Promise.all(
    events.map((name) =>
      transport.listen(name, (e: BridgeEvent) => {
        void dispatchEvent(name, e.payload).catch((err: unknown) => console.error(err));
      }),
    ),
  );
  return () => unlistens.forEach((u) => u());
}
