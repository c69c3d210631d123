// The dispenser store of a window: the dispensers as the core last sent them and, beside them,
// what the pumps report while they work (selected nozzle, fuelling flags, live figures, keypad
// doses, settle window, link state, counters, configuration, diagnostics).
//
// The core keeps it current through "HubEvent". `reduceHubEvent` is the pure part: it gives the
// fields an event changes, or null when nothing changes, so views that select a slice are not
// redrawn by the several answers a second a pouring pump sends. The link state lands through a
// per-dispenser timer (`followDispenserEvents`), so only the last state of a burst is shown.
import { create } from 'zustand';
import type {
  DispenserEntity, DispenserFuelingState, FuelingOrderEntity, NozzleEntity, SettlingState,
} from '@/api/records';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { sortByOrder, useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { pumpAnswerOf } from '@/features/dispensers/dispenserRules';
import { onHubEvent } from '@/events/dispatch';

/** A dose typed on a pump's own keypad. */
export interface KeypadDose {
  presetType: 'Volume' | 'Amount';
  presetValue: number;
  timestamp: number;
}

export interface LiveFigures {
  volume: number;
  amount: number;
}

export interface NozzleChoice {
  nozzleId: string | null;
  timestamp: number;
}

export interface NozzleTotalsEntry {
  dispenserId: string | null;
  nozzleId: string;
  totalVolume: number;
  totalAmount: number;
  shiftVolume: number;
  shiftAmount: number;
  lastUpdated: string;
}

export interface UnitPriceEntry {
  dispenserId: string | null;
  nozzleId: string;
  price: number;
  lastUpdated: string;
}

export interface PumpConfig {
  nozzles?: number;
  money_dec?: number;
  volume_dec?: number;
  ppu_dec?: number;
}

export interface PumpDiagnostics {
  softwareVersion?: string;
  volumeUnit?: string;
  allTotals?: unknown[];
  lastUpdated: string;
}

export interface TotalizerEntry {
  nozzleId: string;
  money?: number;
  volume?: number;
  lastUpdated: string;
}

export interface SummaryTotalsEntry {
  nozzle_id: string;
  fo_volume: number;
  fo_amount: number;
  oi_volume: number;
  oi_amount: number;
}

/** The pending dose entered on the home screen, shaped like a fuelling order. */
export type PendingDose = FuelingOrderEntity;

export interface DispenserData {
  dispensers: DispenserEntity[];
  loading: boolean;
  error: string | null;
  presets: Record<string, PendingDose>;
  nozzlePresets: Record<string, KeypadDose>;
  liveFueling: Record<string, LiveFigures>;
  communicationStatus: Record<string, boolean>;
  userNozzleSelections: Record<string, NozzleChoice>;
  totals: Record<string, NozzleTotalsEntry>;
  unitPrices: Record<string, UnitPriceEntry>;
  pumpConfigs: Record<string, PumpConfig>;
  pumpDiagnostics: Record<string, PumpDiagnostics>;
  totalizers: Record<string, TotalizerEntry>;
  summaryTotals: Record<string, SummaryTotalsEntry>;
}

/** How long a timed record stays fresh: an equal value is not written again meanwhile. */
export const FRESH_MS = 60_000;
/** How long the operator's nozzle choice wins over the dispenser's own report. */
export const CHOICE_PROTECTED_MS = 10_000;
/** The delay of a link-state change: only the last state of a burst lands. */
export const COMM_STATUS_DELAY_MS = 1000;
/** The settle window stays open this long after `quiet_until`. */
export const SETTLE_GRACE_MS = 3000;
const SETTLE_SPAN_MS = 5000;

export const EMPTY_DISPENSER_DATA: DispenserData = {
  dispensers: [],
  loading: false,
  error: null,
  presets: {},
  nozzlePresets: {},
  liveFueling: {},
  communicationStatus: {},
  userNozzleSelections: {},
  totals: {},
  unitPrices: {},
  pumpConfigs: {},
  pumpDiagnostics: {},
  totalizers: {},
  summaryTotals: {},
};

// ---- comparisons ----

/** Field-by-field equality of plain JSON values. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

const FLAG_NAMES: (keyof DispenserFuelingState)[] = [
  'nozzle_down', 'pause', 'start', 'card', 'kb_control', 'kb_preset', 'is_error', 'authorized',
];

function sameFlags(a: DispenserFuelingState | null | undefined, b: DispenserFuelingState | null | undefined): boolean {
  if (!a || !b) return a === b;
  return FLAG_NAMES.every((f) => Boolean(a[f]) === Boolean(b[f]));
}

function sameSettling(a: SettlingState | null | undefined, b: SettlingState | null | undefined): boolean {
  if (!a || !b) return (a ?? null) === (b ?? null);
  return a.quiet_until === b.quiet_until && a.volume === b.volume && a.amount === b.amount;
}

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

// ---- derived names ----

export type FuelingStateName = 'fault' | 'paused' | 'fueling' | 'authorized' | 'idle' | 'nozzle_up';

/** The name every dispenser view uses for a fuelling state (no state counts as idle). */
export function fuelingStateName(s: DispenserFuelingState | null | undefined): FuelingStateName {
  if (!s) return 'idle';
  if (s.is_error) return 'fault';
  if (s.start && s.pause) return 'paused';
  if (s.start) return 'fueling';
  if (s.authorized) return 'authorized';
  if (s.nozzle_down) return 'idle';
  return 'nozzle_up';
}

/** The abort condition: the protocol can stop and the pump is pouring, paused or authorised. */
export function isStoppable(name: FuelingStateName, canStop: boolean): boolean {
  return canStop && (name === 'fueling' || name === 'paused' || name === 'authorized');
}

/** The nozzle choice is locked while the pump works or a nozzle is lifted. */
export function isBusy(name: FuelingStateName): boolean {
  return name === 'fueling' || name === 'paused' || name === 'authorized' || name === 'nozzle_up';
}

/** What an abort does, in order. */
export function abortSteps(stoppable: boolean, hasActiveOrder: boolean): ('stop_pump' | 'close_order')[] {
  const steps: ('stop_pump' | 'close_order')[] = [];
  if (stoppable) steps.push('stop_pump');
  if (hasActiveOrder) steps.push('close_order');
  return steps;
}

function timeOf(text: string | null | undefined): number {
  const t = text ? Date.parse(text) : NaN;
  return Number.isFinite(t) ? t : NaN;
}

/** Whether the dispenser is in its settle window at `now`. */
export function inSettleWindow(settling: SettlingState | null | undefined, now: number): boolean {
  if (!settling) return false;
  const quiet = timeOf(settling.quiet_until);
  return Number.isFinite(quiet) && now < quiet + SETTLE_GRACE_MS;
}

/** The settle bar's fill: (quiet_until − now) / 5000 clamped to 0..1. */
export function settleProgress(settling: SettlingState | null | undefined, now: number): number {
  if (!settling) return 0;
  const quiet = timeOf(settling.quiet_until);
  if (!Number.isFinite(quiet)) return 0;
  return Math.min(1, Math.max(0, (quiet - now) / SETTLE_SPAN_MS));
}

/** A default dispenser: the start values of the form that adds one. */
export function defaultDispenser(): DispenserEntity {
  return {
    id: null,
    device_id: '',
    name: '',
    base_address: 0,
    port_id: null,
    camera_id: null,
    port: null,
    camera: null,
    nozzles: [],
    selected_nozzle_id: null,
    fueling_state: {
      nozzle_down: false, pause: false, start: false, card: false, kb_control: false, kb_preset: false,
      is_error: false, authorized: false,
    },
    state: 'Inactive',
    dispenser_type: 'FuelLiquid',
    csms_charge_point_id: null,
    max_single_volume: '999.99',
    settling: null,
    error: null,
    version: 0,
    created_at: '',
    updated_at: '',
    deleted_at: null,
  };
}

// ---- indexes ----

interface Indexes {
  byId: Map<string, DispenserEntity>;
  byNozzle: Map<string, DispenserEntity>;
  byAddress: Map<number, DispenserEntity>;
}

const indexCache = new WeakMap<DispenserEntity[], Indexes>();

/** The dispenser indexes of a list (built once per list): by id; by nozzle id and base address
 *  for fuel dispensers only. */
export function indexesOf(list: DispenserEntity[]): Indexes {
  const cached = indexCache.get(list);
  if (cached) return cached;
  const byId = new Map<string, DispenserEntity>();
  const byNozzle = new Map<string, DispenserEntity>();
  const byAddress = new Map<number, DispenserEntity>();
  for (const d of list) {
    if (d.id) byId.set(d.id, d);
    if (d.dispenser_type === 'EvCharger') continue;
    byAddress.set(d.base_address, d);
    for (const n of d.nozzles) if (n.id) byNozzle.set(n.id, d);
  }
  const made = { byId, byNozzle, byAddress };
  indexCache.set(list, made);
  return made;
}

function replaceDispenser(list: DispenserEntity[], next: DispenserEntity): DispenserEntity[] {
  return list.map((d) => (d.id === next.id ? next : d));
}

// ---- event reduction ----

/** A pending dose exists with a value above 0. */
export function hasDose(dose: PendingDose | null | undefined): boolean {
  if (!dose) return false;
  return dose.preset_type === 'Amount' ? num(dose.preset_amount) > 0 : num(dose.preset_volume) > 0;
}

function applyState(
  s: DispenserData,
  side: string,
  reportedNozzle: string | null,
  flags: DispenserFuelingState,
  now: number,
): Partial<DispenserData> | null {
  const d = indexesOf(s.dispensers).byId.get(side);
  if (!d) return null;
  const choice = s.userNozzleSelections[side];
  const protectedChoice = Boolean(s.presets[side]) || (choice !== undefined && now - choice.timestamp < CHOICE_PROTECTED_MS);
  const selected = reportedNozzle === null || protectedChoice ? (d.selected_nozzle_id ?? null) : reportedNozzle;
  if (selected === (d.selected_nozzle_id ?? null) && sameFlags(d.fueling_state, flags)) return null;
  return { dispensers: replaceDispenser(s.dispensers, { ...d, selected_nozzle_id: selected, fueling_state: { ...flags } }) };
}

function isoNow(now: number): string {
  return new Date(now).toISOString();
}

function freshEnough(lastUpdated: string | undefined, now: number): boolean {
  const t = timeOf(lastUpdated);
  return Number.isFinite(t) && now - t < FRESH_MS;
}

/** Writes a timed record unless an equal one is still fresh. */
function timed<T extends { lastUpdated: string }>(
  map: Record<string, T>,
  key: string,
  next: Omit<T, 'lastUpdated'>,
  now: number,
): Record<string, T> | null {
  const old = map[key];
  if (old) {
    const { lastUpdated, ...rest } = old;
    if (sameValue(rest, next) && freshEnough(lastUpdated, now)) return null;
  }
  return { ...map, [key]: { ...next, lastUpdated: isoNow(now) } as T };
}

function pair(value: unknown): [number, number] | null {
  return Array.isArray(value) && value.length >= 2 ? [num(value[0]), num(value[1])] : null;
}

function applyAnswer(
  s: DispenserData,
  nozzleId: string | null,
  side: string,
  name: string,
  value: unknown,
  now: number,
): Partial<DispenserData> | null {
  const { byNozzle } = indexesOf(s.dispensers);
  const nozzleDispenser = nozzleId ? byNozzle.get(nozzleId) : undefined;
  switch (name) {
    case 'DispenserState':
      return value && typeof value === 'object' ? applyState(s, side, nozzleId, value as DispenserFuelingState, now) : null;
    case 'ReadFuelingData': {
      const p = pair(value);
      if (!p || !nozzleDispenser?.id) return null;
      const id = nozzleDispenser.id;
      const next = { volume: p[0] / 100, amount: p[1] };
      const old = s.liveFueling[id];
      if (old && old.volume === next.volume && old.amount === next.amount) return null;
      return { liveFueling: { ...s.liveFueling, [id]: next } };
    }
    case 'ReadTotal':
    case 'ReadShiftTotal': {
      const p = pair(value);
      if (!p || !nozzleId) return null;
      const old = s.totals[nozzleId];
      const base = old
        ? { dispenserId: old.dispenserId, nozzleId, totalVolume: old.totalVolume, totalAmount: old.totalAmount, shiftVolume: old.shiftVolume, shiftAmount: old.shiftAmount }
        : { dispenserId: nozzleDispenser?.id ?? null, nozzleId, totalVolume: 0, totalAmount: 0, shiftVolume: 0, shiftAmount: 0 };
      const next = name === 'ReadTotal' ? { ...base, totalVolume: p[0], totalAmount: p[1] } : { ...base, shiftVolume: p[0], shiftAmount: p[1] };
      const totals = timed(s.totals, nozzleId, next, now);
      return totals ? { totals } : null;
    }
    case 'ReadUnitPrice': {
      if (!nozzleId) return null;
      const unitPrices = timed(s.unitPrices, nozzleId, { dispenserId: nozzleDispenser?.id ?? null, nozzleId, price: num(value) }, now);
      return unitPrices ? { unitPrices } : null;
    }
    case 'ReadConfig': {
      if (!value || typeof value !== 'object' || sameValue(s.pumpConfigs[side], value)) return null;
      return { pumpConfigs: { ...s.pumpConfigs, [side]: value } };
    }
    case 'ReadSoftwareVersion':
    case 'ReadVolumeUnit':
    case 'ReadAllTotals': {
      const field = name === 'ReadSoftwareVersion' ? 'softwareVersion' : name === 'ReadVolumeUnit' ? 'volumeUnit' : 'allTotals';
      const { lastUpdated: _drop, ...old } = s.pumpDiagnostics[side] ?? { lastUpdated: '' };
      void _drop;
      const pumpDiagnostics = timed(s.pumpDiagnostics, side, { ...old, [field]: value }, now);
      return pumpDiagnostics ? { pumpDiagnostics } : null;
    }
    case 'ReadMoneyTotalizer':
    case 'ReadVolumeTotalizer': {
      if (!nozzleId) return null;
      const { lastUpdated: _drop, ...old } = s.totalizers[nozzleId] ?? { nozzleId, lastUpdated: '' };
      void _drop;
      const field = name === 'ReadMoneyTotalizer' ? 'money' : 'volume';
      const totalizers = timed(s.totalizers, nozzleId, { ...old, nozzleId, [field]: num(value) }, now);
      return totalizers ? { totalizers } : null;
    }
    case 'ReadKBPreset': {
      if (!nozzleId || !Array.isArray(value) || value.length < 2) return null;
      const presetType = value[0] === 'Amount' ? 'Amount' : 'Volume';
      const presetValue = presetType === 'Volume' ? num(value[1]) / 100 : num(value[1]);
      const old = s.nozzlePresets[nozzleId];
      if (old && old.presetType === presetType && old.presetValue === presetValue) return null;
      return { nozzlePresets: { ...s.nozzlePresets, [nozzleId]: { presetType, presetValue, timestamp: now } } };
    }
    default:
      return null;
  }
}

/**
 * The store fields a "HubEvent" changes, or null when it changes nothing. Covers the variants
 * that land in this store (`Dispenser`, `DispenserSettling`, `DispenserSerial`); the link state
 * goes through the delayed path of `followDispenserEvents`, and orders and card reads belong to
 * their own stores.
 */
export function reduceHubEvent(s: DispenserData, payload: unknown, now: number): Partial<DispenserData> | null {
  if (!payload || typeof payload !== 'object') return null;
  const p = payload as Record<string, unknown>;
  if ('Dispenser' in p) {
    const next = p.Dispenser as DispenserEntity | null;
    if (!next?.id) return null;
    const old = indexesOf(s.dispensers).byId.get(next.id);
    if (!old || sameValue(old, next)) return null;
    return { dispensers: replaceDispenser(s.dispensers, next) };
  }
  if ('DispenserSettling' in p) {
    const body = p.DispenserSettling as { side?: string | null; settling?: SettlingState | null } | null;
    const d = body?.side ? indexesOf(s.dispensers).byId.get(body.side) : undefined;
    if (!d || sameSettling(d.settling, body?.settling)) return null;
    return { dispensers: replaceDispenser(s.dispensers, { ...d, settling: body?.settling ?? null }) };
  }
  const answer = pumpAnswerOf(payload);
  if (!answer || answer.side === null || answer.value === null) return null;
  const serial = p.DispenserSerial as Record<string, unknown>;
  if (!serial || !('BS' in serial)) return null;
  return applyAnswer(s, answer.nozzleId, answer.side, answer.name, answer.value, now);
}

// ---- the store ----

export interface DispenserStoreState extends DispenserData {
  loadDispensers: () => Promise<DispenserEntity[]>;
  saveDispenser: (record: Parameters<typeof dispenserApi.saveDispenser>[0]) => Promise<DispenserEntity>;
  deleteDispenser: (id: string) => Promise<void>;
  saveNozzle: (record: Parameters<typeof dispenserApi.saveNozzle>[0]) => Promise<NozzleEntity>;
  listNozzles: (id: string) => Promise<NozzleEntity[]>;
  deleteNozzle: (id: string) => Promise<void>;
  loadSummaryTotals: (from?: string | null, to?: string | null) => Promise<void>;
  applyHubEvent: (payload: unknown, now?: number) => void;
  setCommunicationStatus: (dispenserId: string, online: boolean) => void;
  setPendingDose: (dispenserId: string, dose: PendingDose) => void;
  clearPendingDose: (dispenserId: string) => void;
  clearKeypadDose: (nozzleId: string) => void;
  chooseNozzle: (dispenserId: string, nozzleId: string | null, now?: number) => void;
  clearLiveFigures: (dispenserId: string) => void;
  isOnline: (dispenserId: string | null | undefined) => boolean;
  reset: () => void;
}

function omit<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!(key in map)) return map;
  const { [key]: _gone, ...rest } = map;
  void _gone;
  return rest;
}

export const useDispenserStore = create<DispenserStoreState>()((set, get) => {
  async function loading<T>(work: () => Promise<T>): Promise<T> {
    set({ loading: true, error: null });
    try {
      const out = await work();
      set({ loading: false });
      return out;
    } catch (e) {
      set({ loading: false, error: e instanceof Error ? e.message : String(e) });
      throw e;
    }
  }
  return {
    ...EMPTY_DISPENSER_DATA,
    loadDispensers: () =>
      loading(async () => {
        const list = (await dispenserApi.getDispensers()) ?? [];
        const sorted = useDispenserOrderStore.getState().adopt(list);
        set({ dispensers: sorted });
        return sorted;
      }),
    saveDispenser: (record) =>
      loading(async () => {
        const saved = await dispenserApi.saveDispenser(record);
        const list = get().dispensers;
        set({ dispensers: list.some((d) => d.id === saved.id) ? replaceDispenser(list, saved) : [...list, saved] });
        return saved;
      }),
    deleteDispenser: (id) =>
      loading(async () => {
        await dispenserApi.deleteDispenser(id);
        set({ dispensers: get().dispensers.filter((d) => d.id !== id) });
      }),
    saveNozzle: (record) =>
      loading(async () => {
        const saved = await dispenserApi.saveNozzle(record);
        if (saved?.dispenser_id) {
          set({
            dispensers: get().dispensers.map((d) => {
              if (d.id !== saved.dispenser_id) return d;
              const has = d.nozzles.some((n) => n.id === saved.id);
              return { ...d, nozzles: has ? d.nozzles.map((n) => (n.id === saved.id ? saved : n)) : [...d.nozzles, saved] };
            }),
          });
        }
        return saved;
      }),
    listNozzles: (id) => loading(async () => (await dispenserApi.getNozzles(id)) ?? []),
    deleteNozzle: (id) =>
      loading(async () => {
        await dispenserApi.deleteNozzle(id);
        set({ dispensers: get().dispensers.map((d) => ({ ...d, nozzles: d.nozzles.filter((n) => n.id !== id) })) });
      }),
    loadSummaryTotals: (from, to) =>
      loading(async () => {
        // The core keys the totals by nozzle id.
        const byNozzle = (await dispenserApi.getSummaryTotalsByNozzle(from, to)) ?? {};
        const summaryTotals: Record<string, SummaryTotalsEntry> = {};
        for (const r of Object.values(byNozzle) as unknown as Record<string, unknown>[]) {
          const id = typeof r.nozzle_id === 'string' ? r.nozzle_id : '';
          if (!id) continue;
          summaryTotals[id] = {
            nozzle_id: id,
            fo_volume: num(r.fo_volume),
            fo_amount: num(r.fo_amount),
            oi_volume: num(r.oi_volume),
            oi_amount: num(r.oi_amount),
          };
        }
        set({ summaryTotals });
      }),
    applyHubEvent: (payload, now = Date.now()) => {
      const change = reduceHubEvent(get(), payload, now);
      if (change) set(change);
    },
    setCommunicationStatus: (dispenserId, online) => {
      if (get().communicationStatus[dispenserId] === online) return;
      set({ communicationStatus: { ...get().communicationStatus, [dispenserId]: online } });
    },
    setPendingDose: (dispenserId, dose) => set({ presets: { ...get().presets, [dispenserId]: dose } }),
    clearPendingDose: (dispenserId) => {
      const presets = omit(get().presets, dispenserId);
      if (presets !== get().presets) set({ presets });
    },
    clearKeypadDose: (nozzleId) => {
      const nozzlePresets = omit(get().nozzlePresets, nozzleId);
      if (nozzlePresets !== get().nozzlePresets) set({ nozzlePresets });
    },
    chooseNozzle: (dispenserId, nozzleId, now = Date.now()) => {
      const s = get();
      const d = indexesOf(s.dispensers).byId.get(dispenserId);
      set({
        userNozzleSelections: { ...s.userNozzleSelections, [dispenserId]: { nozzleId, timestamp: now } },
        ...(d ? { dispensers: replaceDispenser(s.dispensers, { ...d, selected_nozzle_id: nozzleId }) } : {}),
      });
    },
    clearLiveFigures: (dispenserId) => {
      const liveFueling = omit(get().liveFueling, dispenserId);
      if (liveFueling !== get().liveFueling) set({ liveFueling });
    },
    isOnline: (dispenserId) => Boolean(dispenserId && get().communicationStatus[dispenserId] === true),
    reset: () => set({ ...EMPTY_DISPENSER_DATA }),
  };
});

/** The dispensers in the operator's order (reused until the list or the order changes). */
let orderedMemo: { list: DispenserEntity[]; order: string[]; out: DispenserEntity[] } | null = null;
export function orderedDispensers(list: DispenserEntity[], order: string[]): DispenserEntity[] {
  if (orderedMemo && orderedMemo.list === list && orderedMemo.order === order) return orderedMemo.out;
  const out = sortByOrder(list, order);
  orderedMemo = { list, order, out };
  return out;
}

export function useOrderedDispensers(): DispenserEntity[] {
  const list = useDispenserStore((s) => s.dispensers);
  const order = useDispenserOrderStore((s) => s.order);
  return orderedDispensers(list, order);
}

export interface CommTimers {
  set: (fn: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

const windowTimers: CommTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/** Delays each dispenser's link state by 1000 ms; a newer event replaces the pending one. */
export function createCommStatusDelay(
  apply: (id: string, online: boolean) => void,
  timers: CommTimers = windowTimers,
  /** Whether a dispenser's state is known yet: its first report lands at once, so a window that
   *  just opened does not show its pumps as offline for a burst's delay. */
  known: (id: string) => boolean = () => true,
) {
  const pending = new Map<string, unknown>();
  return {
    report(id: string, online: boolean) {
      if (!known(id) && !pending.has(id)) {
        apply(id, online);
        return;
      }
      const old = pending.get(id);
      if (old !== undefined) timers.clear(old);
      pending.set(
        id,
        timers.set(() => {
          pending.delete(id);
          apply(id, online);
        }, COMM_STATUS_DELAY_MS),
      );
    },
    cancel() {
      for (const h of pending.values()) timers.clear(h);
      pending.clear();
    },
  };
}

/** The link-state part of "HubEvent": `{DispenserCommStatus: {dispenser_id, is_online}}`. */
export function commStatusOf(payload: unknown): { id: string; online: boolean } | null {
  const body = (payload as { DispenserCommStatus?: { dispenser_id?: unknown; is_online?: unknown } } | null)?.DispenserCommStatus;
  if (!body || typeof body !== 'object' || typeof body.dispenser_id !== 'string') return null;
  return { id: body.dispenser_id, online: body.is_online === true };
}

/** Keeps this window's dispenser store current with "HubEvent"; the answer stops it. */
export function followDispenserEvents(timers: CommTimers = windowTimers): () => void {
  const delay = createCommStatusDelay(
    (id, online) => useDispenserStore.getState().setCommunicationStatus(id, online),
    timers,
    (id) => useDispenserStore.getState().communicationStatus[id] !== undefined,
  );
  const off = onHubEvent((payload) => {
    const comm = commStatusOf(payload);
    if (comm) delay.report(comm.id, comm.online);
    else useDispenserStore.getState().applyHubEvent(payload);
  });
  return () => {
    off();
    delay.cancel();
  };
}
