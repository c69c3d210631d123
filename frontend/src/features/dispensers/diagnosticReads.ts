// The reads of the diagnostics dialog: which the pump's protocol can answer, in what order a round
// asks them, and the round itself (one read at a time; `running` while it lasts). The answers
// arrive as "HubEvent" and land in the dispenser store, so a read's own reply is not kept.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ProtocolCapabilities } from '@/api/records';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { can, type CapabilityName } from '@/features/dispensers/capabilities';

export type RowKey = 'unit_price' | 'total' | 'money_totalizer' | 'volume_totalizer' | 'config' | 'software_version' | 'volume_unit' | 'all_totals';

export interface Read {
  key: RowKey;
  capability: CapabilityName;
  send: (nozzleId: string) => Promise<unknown>;
  /** Asked once per round for the first nozzle (the pump answers for itself), else per nozzle. */
  perPump: boolean;
}

export const READS: Read[] = [
  { key: 'unit_price', capability: 'read_price', send: dispenserApi.readPrice, perPump: false },
  { key: 'total', capability: 'total_counters', send: dispenserApi.readTotal, perPump: false },
  { key: 'money_totalizer', capability: 'separate_totalizers', send: dispenserApi.readMoneyTotalizer, perPump: false },
  { key: 'volume_totalizer', capability: 'separate_totalizers', send: dispenserApi.readVolumeTotalizer, perPump: false },
  { key: 'config', capability: 'config_query', send: dispenserApi.readConfig, perPump: true },
  { key: 'software_version', capability: 'software_version', send: dispenserApi.readSoftwareVersion, perPump: true },
  { key: 'volume_unit', capability: 'volume_unit', send: dispenserApi.readVolumeUnit, perPump: true },
  { key: 'all_totals', capability: 'all_nozzle_totals', send: dispenserApi.readAllTotals, perPump: true },
];

/** The reads of one round: the pump's own first, then per nozzle; a nozzle's total only when
 *  the pump cannot give all totals at once. */
export function roundReads(caps: ProtocolCapabilities | null, nozzleIds: string[]): { read: Read; nozzleId: string }[] {
  if (!caps || nozzleIds.length === 0) return [];
  const out: { read: Read; nozzleId: string }[] = [];
  for (const read of READS.filter((r) => r.perPump && can(caps, r.capability))) out.push({ read, nozzleId: nozzleIds[0] });
  for (const nozzleId of nozzleIds) {
    for (const read of READS.filter((r) => !r.perPump && can(caps, r.capability))) {
      if (read.key === 'total' && can(caps, 'all_nozzle_totals')) continue;
      out.push({ read, nozzleId });
    }
  }
  return out;
}

/** A round of reads over the nozzles (a failed read does not stop it) and single reads. A round
 *  stops when the view that asked for it is gone. */
export function useDiagnosticReads(caps: ProtocolCapabilities | null, nozzleIds: string[]) {
  const [running, setRunning] = useState(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const round = useCallback(async () => {
    const reads = roundReads(caps, nozzleIds);
    if (reads.length === 0) return;
    setRunning(true);
    for (const { read, nozzleId } of reads) {
      if (!live.current) return;
      await read.send(nozzleId).catch(() => undefined);
    }
    if (live.current) setRunning(false);
  }, [caps, nozzleIds]);
  /** One read for one nozzle; a refusal is raised. */
  const readOne = useCallback((read: Read, nozzleId: string) => read.send(nozzleId), []);
  return { running, round, readOne };
}
