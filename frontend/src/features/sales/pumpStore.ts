// The pump commands of the home screen's dispenser cards: one pour start at a time per dispenser,
// the nozzle choice, stop, pause and resume, the clear of a pump's error and the dose limits of a
// nozzle. The store keeps the starts on their way and each dispenser's last refusal. The EV
// charger cards' start and stop of a charge have a command store of their own.
import { create } from 'zustand';
import type { DispenserStartDTO, PresetLimits } from '@/api/records';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { csmsSessionsApi } from '@/features/ev/csmsSessionsApi';
import { createCommandStore } from '@/stores/commandStore';
import { errorText } from '@/stores/runAction';

export type PumpCommand = 'stop' | 'pause' | 'resume';

const COMMANDS = {
  stop: dispenserApi.stopFueling,
  pause: dispenserApi.pauseFueling,
  resume: dispenserApi.resumeFueling,
} as const;

interface PumpState {
  /** Dispensers whose pour start is on its way to the core. */
  starting: Record<string, boolean>;
  /** The last refusal of each dispenser's command, cleared by its next command. */
  errors: Record<string, string | null>;
  /** Starts a pour; while a start of the same dispenser is on its way it sends nothing and
   *  answers false. The core's refusal is raised. */
  startFueling: (dispenserId: string, dto: DispenserStartDTO) => Promise<boolean>;
  pumpCommand: (dispenserId: string, nozzleId: string, cmd: PumpCommand) => Promise<void>;
  selectNozzle: (dispenserId: string, nozzleId: string) => Promise<void>;
  clearError: (dispenserId: string) => Promise<void>;
  /** The dose limits of a nozzle at its price; null when the core has none or cannot answer. */
  presetLimits: (nozzleId: string) => Promise<PresetLimits | null>;
}

export const usePumpStore = create<PumpState>()((set, get) => {
  const failed = (dispenserId: string, e: unknown) => set((s) => ({ errors: { ...s.errors, [dispenserId]: errorText(e) } }));
  /** Runs one command of a dispenser, keeping its refusal. */
  const track = async <R>(dispenserId: string, work: () => Promise<R>): Promise<R> => {
    set((s) => ({ errors: { ...s.errors, [dispenserId]: null } }));
    try {
      return await work();
    } catch (e) {
      failed(dispenserId, e);
      throw e;
    }
  };
  return {
    starting: {},
    errors: {},
    startFueling: async (dispenserId, dto) => {
      if (get().starting[dispenserId]) return false;
      set((s) => ({ starting: { ...s.starting, [dispenserId]: true } }));
      try {
        await track(dispenserId, () => dispenserApi.startFueling(dto));
        return true;
      } finally {
        set((s) => ({ starting: { ...s.starting, [dispenserId]: false } }));
      }
    },
    pumpCommand: async (dispenserId, nozzleId, cmd) => {
      await track(dispenserId, () => COMMANDS[cmd](nozzleId));
    },
    selectNozzle: async (dispenserId, nozzleId) => {
      await track(dispenserId, () => dispenserApi.selectNozzle(nozzleId));
    },
    clearError: async (dispenserId) => {
      await track(dispenserId, () => dispenserApi.clearDispenserError(dispenserId));
    },
    presetLimits: (nozzleId) => dispenserApi.getPresetLimits(nozzleId).then((r) => r ?? null, () => null),
  };
});

/** An EV charger card's charge: its start (answering the new order's id) and its stop. */
export const useEvChargeStore = createCommandStore({
  startCharging: csmsSessionsApi.startCharging,
  stopCharging: csmsSessionsApi.stopCharging,
});
