// The fuel-card identification: its store (one per window), the reading of a card reader that
// types like a keyboard, and the text of a failed identification.
import { create } from 'zustand';
import type { CardEntity, ContractEntity } from '@/api/records';

export type IdentPhase = 'idle' | 'waiting' | 'identified' | 'error';

/** The codes a failure may carry, the longer first where one contains another. */
const REASON_CODES = [
  'card_not_found_by_hw_id',
  'card_not_found',
  'card_blocked',
  'card_expired',
  'card_not_yet_active',
  'contract_not_active',
  'contract_expired',
  'contract_quota_exceeded',
  'limit_volume_exceeded',
  'limit_summ_exceeded',
] as const;

/** The catalogue key of a failure's text, or null when the reason is shown as it stands. */
export function identErrorKey(reason: string | null | undefined): string | null {
  const text = (reason ?? '').trim();
  if (!text) return 'card_ident.error.read_failed';
  const code = REASON_CODES.find((c) => text.includes(c));
  return code ? `card_ident.error.${code}` : null;
}

/** The contracts that have not ended by `today` (YYYY-MM-DD); one without an end stays open. */
export function openContracts(contracts: ContractEntity[], today: string): ContractEntity[] {
  return contracts.filter((c) => !c.d_end || c.d_end.slice(0, 10) >= today);
}

export interface IdentState {
  waitingDispenserId: number | string | null;
  phase: IdentPhase;
  card: CardEntity | null;
  errorReason: string | null;
  contracts: ContractEntity[];
  contractsLoading: boolean;
  startWaiting: (dispenserId: number | string) => void;
  reset: () => void;
  setCard: (card: CardEntity) => void;
  setError: (reason: string) => void;
  setContractsLoading: () => void;
  setContracts: (contracts: ContractEntity[]) => void;
}

const idle = {
  waitingDispenserId: null,
  phase: 'idle' as IdentPhase,
  card: null,
  errorReason: null,
  contracts: [],
  contractsLoading: false,
};

export const useCardIdentStore = create<IdentState>()((set) => ({
  ...idle,
  startWaiting: (dispenserId) => set({ ...idle, waitingDispenserId: dispenserId, phase: 'waiting' }),
  reset: () => set({ ...idle }),
  setCard: (card) => set({ card, phase: 'identified', errorReason: null, contracts: [], contractsLoading: false }),
  setError: (reason) => set({ phase: 'error', errorReason: reason, card: null }),
  setContractsLoading: () => set({ contractsLoading: true }),
  setContracts: (contracts) => set({ contracts, contractsLoading: false }),
}));

/** Milliseconds of silence that end a card number typed by a reader. */
export const READER_PAUSE_MS = 150;

export interface ReaderKey {
  key: string;
  /** The tag name of the key's target ("INPUT", "BODY", ...). */
  targetTag: string;
  preventDefault: () => void;
}

export interface ReaderTimers {
  set: (fn: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

const FIELD_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

/** Collects what a keyboard-wedge reader types: single characters outside form fields, ended
 *  by Enter or by a pause; hands over the trimmed text when it is not empty. */
export function createWedgeReader(onText: (text: string) => void, timers: ReaderTimers) {
  let buffer = '';
  let timer: unknown = null;
  const flush = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
    const text = buffer.trim();
    buffer = '';
    if (text) onText(text);
  };
  return {
    key(e: ReaderKey): void {
      if (FIELD_TAGS.has(e.targetTag.toUpperCase())) return;
      if (e.key === 'Enter') {
        e.preventDefault();
        flush();
        return;
      }
      if (e.key.length !== 1) return;
      e.preventDefault();
      buffer += e.key;
      if (timer !== null) timers.clear(timer);
      timer = timers.set(flush, READER_PAUSE_MS);
    },
    cancel(): void {
      if (timer !== null) timers.clear(timer);
      timer = null;
      buffer = '';
    },
  };
}
