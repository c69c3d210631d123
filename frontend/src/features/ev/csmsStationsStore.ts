// The charging service as the till sees it ("csms-stations-store"): the charge points with their
// connectors, the one open on its screen, the service's transactions, the connection status and
// the live meter values per connector under "<charge point>:<connector>". The station screens and
// the home screen's EV cards read the same state; the service's events keep it current while any
// of them follows them (`followCsmsEvents`).
import { create } from 'zustand';
import type {
  BootNotification, ChargePointConnected, ChargePointDisconnected, ChargePointStatusChanged, ConnectionLost, ConnectorStatusChanged,
  CsmsChargePoint, CsmsConnectionStatus, CsmsConnector, CsmsTransaction, HeartbeatReceived, MeterValuesReceived, TransactionStarted,
  TransactionStopped,
} from '@/api/records';
import { failureText } from '@/app/toast';
import { onCsmsEvent } from '@/events/dispatch';
import { translate } from '@/i18n';
import { csmsSessionsApi } from '@/features/ev/csmsSessionsApi';
import { csmsApi } from '@/features/ev/csmsApi';
import { csmsStationsApi } from '@/features/ev/csmsStationsApi';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import type { RemoteStartArgs } from '@/features/ev/evRemoteStart';

/** The last readings of one connector; a reading left out of an event keeps its last value. */
export interface MeterValue {
  energy_wh?: number | null;
  energy_consumed_wh?: number | null;
  power_w?: number | null;
  soc?: number | null;
}

export interface CsmsStationsState {
  chargePoints: CsmsChargePoint[];
  selectedChargePoint: CsmsChargePoint | null;
  transactions: CsmsTransaction[];
  connectionStatus: CsmsConnectionStatus;
  meterValues: Record<string, MeterValue>;
  /** The running transaction per connector key, as the events told it. */
  sessions: Record<string, number>;
  /** Connector keys whose session ended: readings for them are late ones until a new session starts. */
  ended: Record<string, true>;
  loading: boolean;
  error: string | null;
  loadChargePoints: () => Promise<void>;
  loadChargePoint: (chargePointId: string) => Promise<CsmsChargePoint>;
  loadTransactions: (page?: number | null, limit?: number | null) => Promise<void>;
  refreshStatus: () => Promise<void>;
  connect: () => Promise<void>;
  disconnect: () => Promise<void>;
  /** Asks the service to start a charge, then reloads that charge point; answers the service's reply. */
  remoteStart: (chargePointId: string, args: RemoteStartArgs) => Promise<string>;
}

const NOT_CONNECTED: CsmsConnectionStatus = { connected: false, server_version: null, charge_points_online: 0, last_check: null, error: null };

/** The transactions read at once: the first page of this many. */
export const HISTORY_LIMIT = 500;

export const meterKey = (chargePointId: string, connectorId: number | null | undefined) => `${chargePointId}:${connectorId ?? ''}`;

const samePoint = (p: CsmsChargePoint, id: string) => p.id === id || p.identity === id;

/** The charge point of a dispenser binding or an event, by its id or its identity. */
export function findChargePoint(points: CsmsChargePoint[], id: string | null | undefined): CsmsChargePoint | undefined {
  return id ? points.find((p) => samePoint(p, id)) : undefined;
}

/** The live readings of a charge point's connector, whichever of its names the events used. */
export function meterOf(meters: Record<string, MeterValue>, point: Pick<CsmsChargePoint, 'id' | 'identity'>, connectorId: number | null | undefined) {
  return meters[meterKey(point.id, connectorId)] ?? meters[meterKey(point.identity, connectorId)] ?? null;
}

/** The new list, reusing every old record whose content did not change (and the old list when none did). */
function mergePoints(old: CsmsChargePoint[], fresh: CsmsChargePoint[]): CsmsChargePoint[] {
  const texts = new Map(old.map((p) => [p.id, JSON.stringify(p)]));
  const kept = fresh.map((p) => (texts.get(p.id) === JSON.stringify(p) ? (old.find((o) => o.id === p.id) ?? p) : p));
  return kept.length === old.length && kept.every((p, i) => p === old[i]) ? old : kept;
}

/** Copies each charge point's online flag onto the EV chargers bound to it. */
export function copyOnlineFlags(points: CsmsChargePoint[]): void {
  const dispensers = useDispenserStore.getState();
  for (const d of dispensers.dispensers) {
    if (d.dispenser_type !== 'EvCharger' || !d.id || !d.csms_charge_point_id) continue;
    const point = findChargePoint(points, d.csms_charge_point_id);
    if (point) dispensers.setCommunicationStatus(d.id, point.is_online);
  }
}

function markDispensers(chargePointId: string, online: boolean): void {
  const dispensers = useDispenserStore.getState();
  for (const d of dispensers.dispensers)
    if (d.dispenser_type === 'EvCharger' && d.id && d.csms_charge_point_id === chargePointId) dispensers.setCommunicationStatus(d.id, online);
}

export const useCsmsStationsStore = create<CsmsStationsState>()((set, get) => ({
  chargePoints: [],
  selectedChargePoint: null,
  transactions: [],
  connectionStatus: NOT_CONNECTED,
  meterValues: {},
  sessions: {},
  ended: {},
  loading: false,
  error: null,
  loadChargePoints: async () => {
    set({ loading: true });
    try {
      const fresh = (await csmsStationsApi.list()) ?? [];
      const chargePoints = mergePoints(get().chargePoints, fresh);
      set({ chargePoints, loading: false, error: null });
      copyOnlineFlags(chargePoints);
    } catch (e) {
      set({ loading: false, error: failureText(e) || translate('ev_stations.load_error') });
      throw e;
    }
  },
  loadChargePoint: async (chargePointId) => {
    const point = await csmsStationsApi.get(chargePointId);
    set((s) => ({ selectedChargePoint: point, chargePoints: replacePoint(s.chargePoints, point) }));
    return point;
  },
  loadTransactions: async (page = 1, limit = HISTORY_LIMIT) => {
    try {
      set({ transactions: (await csmsSessionsApi.transactions(page, limit)) ?? [] });
    } catch (e) {
      console.error('[CSMS] Failed to load transactions:', e);
    }
  },
  refreshStatus: async () => {
    try {
      const status = await csmsApi.getStatus();
      const old = get().connectionStatus;
      if (
        old.connected !== status.connected ||
        old.error !== status.error ||
        old.charge_points_online !== status.charge_points_online ||
        old.server_version !== status.server_version
      )
        set({ connectionStatus: status });
    } catch (e) {
      set({ connectionStatus: { ...NOT_CONNECTED, error: failureText(e) || translate('ev_stations.error') } });
    }
  },
  connect: async () => {
    try {
      set({ connectionStatus: await csmsApi.connect() });
    } catch (e) {
      set({ connectionStatus: { ...NOT_CONNECTED, error: failureText(e) || translate('ev_stations.connect_error') } });
    }
  },
  disconnect: async () => {
    try {
      set({ connectionStatus: await csmsApi.disconnect() });
    } catch (e) {
      set({ connectionStatus: { ...NOT_CONNECTED, error: failureText(e) || translate('ev_stations.error') } });
    }
    set({ chargePoints: [], selectedChargePoint: null, transactions: [], meterValues: {}, sessions: {}, ended: {} });
  },
  remoteStart: async (chargePointId, { idTag, connectorId, limitType, limitValue }) => {
    const answer = await csmsSessionsApi.remoteStart(chargePointId, idTag, connectorId, limitType, limitValue);
    void reloadPoint(chargePointId);
    return answer;
  },
}));

/** The list with `point` in place of the record of the same id (appended when new). */
function replacePoint(points: CsmsChargePoint[], point: CsmsChargePoint): CsmsChargePoint[] {
  const at = points.findIndex((p) => p.id === point.id);
  if (at < 0) return [...points, point];
  if (JSON.stringify(points[at]) === JSON.stringify(point)) return points;
  return points.map((p, i) => (i === at ? point : p));
}

/** Changes the charge point `id` (by id or identity); the selection follows its record. A charge
 *  point not yet known is added when `add` is set (it connected or reported a connector before the
 *  list was read), else the event is ignored. */
function updatePoint(id: string, change: (p: CsmsChargePoint) => CsmsChargePoint, add = false): void {
  useCsmsStationsStore.setState((s) => {
    if (!s.chargePoints.some((p) => samePoint(p, id)) && !(s.selectedChargePoint && samePoint(s.selectedChargePoint, id))) {
      return add ? { chargePoints: [...s.chargePoints, change({ id, identity: id, status: '', is_online: true, connectors: [] })] } : {};
    }
    return {
      chargePoints: s.chargePoints.map((p) => (samePoint(p, id) ? change(p) : p)),
      selectedChargePoint: s.selectedChargePoint && samePoint(s.selectedChargePoint, id) ? change(s.selectedChargePoint) : s.selectedChargePoint,
    };
  });
}

/** Reloads one charge point after an event; the open screen keeps its own charge point. */
async function reloadPoint(id: string): Promise<void> {
  try {
    const point = await csmsStationsApi.get(id);
    useCsmsStationsStore.setState((s) => ({
      chargePoints: replacePoint(s.chargePoints, point),
      selectedChargePoint: s.selectedChargePoint?.id === point.id ? point : s.selectedChargePoint,
    }));
  } catch (e) {
    console.error('[CSMS] Failed to reload charge point:', e);
  }
}

function withConnector(p: CsmsChargePoint, connectorId: number, change: (c: CsmsConnector) => CsmsConnector): CsmsChargePoint {
  const known = p.connectors.some((c) => c.connector_id === connectorId);
  const connectors = known
    ? p.connectors.map((c) => (c.connector_id === connectorId ? change(c) : c))
    : [...p.connectors, change({ id: connectorId, connector_id: connectorId, status: '' })].sort((a, b) => a.connector_id - b.connector_id);
  return { ...p, connectors };
}

const setOnline = (id: string, online: boolean, add = false) => {
  updatePoint(id, (p) => (p.is_online === online ? p : { ...p, is_online: online }), add);
  markDispensers(id, online);
};

/** A reading of a session that already ended, or one older than the last reading kept. */
function isStale(state: CsmsStationsState, key: string, e: MeterValuesReceived): boolean {
  if (state.ended[key]) return true;
  const last = state.meterValues[key];
  if (!last) return false;
  const behind = (now: number | null | undefined, before: number | null | undefined) =>
    typeof now === 'number' && typeof before === 'number' && now < before;
  return behind(e.energy_consumed_wh, last.energy_consumed_wh) || behind(e.energy_wh, last.energy_wh);
}

function onMeterValues(e: MeterValuesReceived): void {
  const key = meterKey(e.charge_point_id, e.connector_id);
  useCsmsStationsStore.setState((s) => {
    if (isStale(s, key, e)) return {};
    const last = s.meterValues[key] ?? {};
    const meter: MeterValue = {
      energy_wh: e.energy_wh ?? last.energy_wh,
      energy_consumed_wh: e.energy_consumed_wh ?? last.energy_consumed_wh,
      power_w: e.power_w ?? last.power_w,
      soc: e.soc ?? last.soc,
    };
    return { meterValues: { ...s.meterValues, [key]: meter } };
  });
}

function onTransactionStarted(e: TransactionStarted): void {
  const key = meterKey(e.charge_point_id, e.connector_id);
  useCsmsStationsStore.setState((s) => {
    const meterValues = { ...s.meterValues };
    delete meterValues[key];
    const ended = { ...s.ended };
    delete ended[key];
    return { meterValues, ended, sessions: { ...s.sessions, [key]: e.transaction_id } };
  });
  void reloadPoint(e.charge_point_id);
}

function onTransactionStopped(e: TransactionStopped): void {
  const s = useCsmsStationsStore.getState();
  // Without a connector the event names its transaction: the connector that runs it.
  const key =
    typeof e.connector_id === 'number'
      ? meterKey(e.charge_point_id, e.connector_id)
      : Object.keys(s.sessions).find((k) => s.sessions[k] === e.transaction_id && k.startsWith(`${e.charge_point_id}:`));
  if (key) {
    useCsmsStationsStore.setState((st) => {
      const meterValues = { ...st.meterValues };
      delete meterValues[key];
      const sessions = { ...st.sessions };
      delete sessions[key];
      return { meterValues, sessions, ended: { ...st.ended, [key]: true } };
    });
  }
  const connectorId = e.connector_id ?? (key ? Number(key.slice(key.lastIndexOf(':') + 1)) : null);
  if (typeof connectorId === 'number' && Number.isFinite(connectorId))
    updatePoint(e.charge_point_id, (p) => withConnector(p, connectorId, (c) => ({ ...c, status: 'Available', error_code: 'NoError' })));
  void reloadPoint(e.charge_point_id);
  void useCsmsStationsStore.getState().loadTransactions();
}

function onConnectorStatus(e: ConnectorStatusChanged): void {
  updatePoint(
    e.charge_point_id,
    (p) => withConnector(p, e.connector_id, (c) => ({ ...c, status: e.status, error_code: e.error_code ?? c.error_code })),
    true,
  );
  // A connector that charges again runs a new session, even when its start was not heard.
  if (['charging', 'preparing'].includes(e.status.toLowerCase())) {
    const key = meterKey(e.charge_point_id, e.connector_id);
    useCsmsStationsStore.setState((s) => {
      if (!s.ended[key]) return {};
      const ended = { ...s.ended };
      delete ended[key];
      return { ended };
    });
  }
}

function install(): () => void {
  const offs = [
    onCsmsEvent('ChargePointConnected', (d) => {
      const id = (d as ChargePointConnected).charge_point_id;
      setOnline(id, true, true);
      void reloadPoint(id);
    }),
    onCsmsEvent('ChargePointDisconnected', (d) => setOnline((d as ChargePointDisconnected).charge_point_id, false)),
    onCsmsEvent('ChargePointStatusChanged', (d) => {
      const e = d as ChargePointStatusChanged;
      updatePoint(e.charge_point_id, (p) => ({ ...p, status: e.new_status }));
    }),
    onCsmsEvent('ConnectorStatusChanged', (d) => onConnectorStatus(d as ConnectorStatusChanged)),
    onCsmsEvent('TransactionStarted', (d) => onTransactionStarted(d as TransactionStarted)),
    onCsmsEvent('TransactionStopped', (d) => onTransactionStopped(d as TransactionStopped)),
    onCsmsEvent('MeterValuesReceived', (d) => onMeterValues(d as MeterValuesReceived)),
    onCsmsEvent('BootNotification', (d) => void reloadPoint((d as BootNotification).charge_point_id)),
    onCsmsEvent('HeartbeatReceived', (d) => {
      const id = (d as HeartbeatReceived).charge_point_id;
      const known = findChargePoint(useCsmsStationsStore.getState().chargePoints, id);
      if (known && !known.is_online) setOnline(id, true);
    }),
    onCsmsEvent('ConnectionLost', (d) =>
      useCsmsStationsStore.setState((s) => ({ connectionStatus: { ...s.connectionStatus, error: (d as ConnectionLost | null)?.error ?? null } })),
    ),
    onCsmsEvent('ConnectionRestored', () => {
      // Events may have been missed meanwhile: the readings kept may belong to sessions that ended
      // unheard, so they start afresh, and the list is read again with its flags copied.
      useCsmsStationsStore.setState((s) => ({ connectionStatus: { ...s.connectionStatus, error: null }, meterValues: {}, ended: {} }));
      useCsmsStationsStore
        .getState()
        .loadChargePoints()
        .catch((e: unknown) => console.error('[CSMS] Failed to reload charge points:', e));
    }),
  ];
  return () => offs.forEach((off) => off());
}

let followers = 0;
let uninstall: (() => void) | null = null;

/** Follows the service's events into the store while at least one screen asks; the answer releases. */
export function followCsmsEvents(): () => void {
  followers += 1;
  if (followers === 1) uninstall = install();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    followers -= 1;
    if (followers === 0) {
      uninstall?.();
      uninstall = null;
    }
  };
}
