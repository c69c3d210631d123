// The dispenser screen's rules over the listed dispensers: the nozzle address ceiling of a
// port's protocol, the address conflicts on a port, the address of a new EV connector, and the
// pump answers that reach the screen as "HubEvent" values.
import type { DispenserEntity } from '@/api/records';

/** The highest nozzle address a protocol takes. */
export function nozzleAddressCeiling(protocol?: string | null): number {
  switch (protocol) {
    case 'Sanki':
      return 9;
    case 'Genuine':
      return 99;
    case 'Azt':
      return 225;
    default:
      return 255;
  }
}

export interface AddressConflict {
  address: number;
  ids: string[];
}

function portKey(d: DispenserEntity): string {
  return d.port_id ?? d.port?.id ?? '—';
}

/**
 * Two fuel dispensers answering at one address of a port: the same nozzle address on a port
 * that is not Sanki, or the same base address on any port. Sorted by address; a dispenser
 * belongs to the first conflict that names it.
 */
export function addressConflicts(dispensers: DispenserEntity[]): Map<string, AddressConflict> {
  const groups = new Map<string, { address: number; ids: Set<string> }>();
  const add = (key: string, address: number, id: string) => {
    const group = groups.get(key) ?? { address, ids: new Set<string>() };
    group.ids.add(id);
    groups.set(key, group);
  };
  for (const d of dispensers) {
    if (!d.id || d.dispenser_type === 'EvCharger') continue;
    if (d.port?.protocol !== 'Sanki') {
      for (const n of d.nozzles) add(`${portKey(d)}#${n.address}`, n.address, d.id);
    }
    if (d.port_id || d.port) add(`${portKey(d)}:${d.base_address}`, d.base_address, d.id);
  }
  const conflicts = [...groups.values()]
    .filter((g) => g.ids.size > 1)
    .map((g) => ({ address: g.address, ids: [...g.ids] }))
    .sort((a, b) => a.address - b.address);
  const byDispenser = new Map<string, AddressConflict>();
  for (const c of conflicts) {
    for (const id of c.ids) if (!byDispenser.has(id)) byDispenser.set(id, c);
  }
  return byDispenser;
}

/** A new EV connector's address: the highest nozzle address of the station plus one, at most 255. */
export function nextConnectorAddress(dispensers: DispenserEntity[]): number {
  let highest = 0;
  for (const d of dispensers) for (const n of d.nozzles) highest = Math.max(highest, n.address);
  return Math.min(highest + 1, 255);
}

/** One pump answer: the nozzle it names and the answer by its name. */
export interface PumpAnswer {
  nozzleId: string | null;
  /** The side (dispenser) a side-wide answer names. */
  side: string | null;
  name: string;
  value: unknown;
}

/** The pump answer a "HubEvent" carries, or null for any other event. */
export function pumpAnswerOf(payload: unknown): PumpAnswer | null {
  if (!payload || typeof payload !== 'object') return null;
  const serial = (payload as Record<string, unknown>).DispenserSerial;
  if (!serial || typeof serial !== 'object') return null;
  const pair = Object.values(serial as Record<string, unknown>)[0];
  if (!Array.isArray(pair) || pair.length < 2) return null;
  const address = pair[0] as { nozzle?: string | null; side?: string | null } | null;
  const answer: unknown = pair[1];
  const nozzleId = address?.nozzle ?? null;
  const side = address?.side ?? null;
  if (typeof answer === 'string') return { nozzleId, side, name: answer, value: null };
  if (!answer || typeof answer !== 'object') return null;
  const [name, value] = Object.entries(answer as Record<string, unknown>)[0] ?? [];
  return name ? { nozzleId, side, name, value } : null;
}

/** The dispenser screen's filter: a search text, a state and whether a camera is set. */
export interface DispenserFilter {
  search?: string;
  state?: string;
  has_camera?: 'yes' | 'no';
}

export function matchesDispenserFilter(d: DispenserEntity, f: DispenserFilter): boolean {
  const search = (f.search ?? '').trim().toLowerCase();
  if (search && !d.name.toLowerCase().includes(search)) return false;
  if (f.state && d.state !== f.state) return false;
  const hasCamera = Boolean(d.camera_id ?? d.camera?.id);
  if (f.has_camera && hasCamera !== (f.has_camera === 'yes')) return false;
  return true;
}
