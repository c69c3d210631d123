// The sync status as the header chip and the sync settings show it.
import { create } from 'zustand';
import { syncApi, type SyncStatus } from '@/features/settings/syncApi';

export type { SyncStatus };

export interface SyncProgress {
  phase?: string;
  entity_type?: string;
  done?: number;
  total?: number;
}

interface SyncState {
  status: SyncStatus | null;
  progress: SyncProgress | null;
  result: unknown;
  conflicts: unknown[];
  refresh: () => Promise<void>;
  setState: (state: string) => void;
  setProgress: (p: SyncProgress | null) => void;
  finish: (result: unknown) => void;
  addConflict: (c: unknown) => void;
  reset: () => void;
}

export const useSyncStore = create<SyncState>()((set) => ({
  status: null,
  progress: null,
  result: null,
  conflicts: [],
  refresh: async () => {
    try {
      const status = await syncApi.getStatus();
      if (status) set({ status });
    } catch (e) {
      console.error('[SyncStatus] не удалось получить состояние синхронизации:', e);
    }
  },
  setState: (state) =>
    set((s) => ({
      status: s.status ? { ...s.status, state } : s.status,
      progress: state === 'Syncing' ? s.progress : null,
    })),
  setProgress: (progress) => set({ progress }),
  finish: (result) => set({ result, progress: null }),
  addConflict: (c) => set((s) => ({ conflicts: [...s.conflicts, c] })),
  reset: () => set({ result: null, conflicts: [] }),
}));

let syncStateListener: ((state: string) => void) | null = null;
/** At most one listener (the sync settings screen); null removes it. */
export function setSyncStateListener(listener: ((state: string) => void) | null): void {
  syncStateListener = listener;
}
export function notifySyncState(state: string): void {
  syncStateListener?.(state);
}
