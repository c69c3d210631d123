// A screen's poller: asks again every `everyMs`, but never while its previous round still waits.
// A peer that hangs (the charging service, a printer) would otherwise gather one more waiting call
// every round; a peer that answers sees the same rounds as with a plain interval.
//
//   const stop = startPoll(() => store.load(), 10_000);          // the first round at once
//   usePoll(load, REFRESH_MS);                                   // the same in a component
//   usePoll(load, REFRESH_MS, { enabled: connected, first: refresh });
//
// A round is whatever the poll returns: a promise (all of the round's calls together, e.g.
// Promise.allSettled of them) holds the next rounds back until it settles; anything else ends at
// once. A round that fails or throws is the poll's own to report; the rounds go on.
import { useEffect } from 'react';

export type PollRound = () => unknown;

export type PollTimers = {
  every: (f: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
};

export type PollOptions = {
  /** The first round, run at once (default: `round` itself). */
  first?: PollRound;
  /** false: no round at once, the first one after `everyMs`. */
  immediate?: boolean;
  timers?: PollTimers;
};

const windowTimers: PollTimers = {
  every: (f, ms) => setInterval(f, ms),
  clear: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

const isThenable = (v: unknown): v is PromiseLike<unknown> =>
  typeof v === 'object' && v !== null && typeof (v as { then?: unknown }).then === 'function';

/** Runs the first round now and `round` every `everyMs`, skipping a tick while the previous
 *  round waits; the returned stop ends the rounds. */
export function startPoll(round: PollRound, everyMs: number, options: PollOptions = {}): () => void {
  const timers = options.timers ?? windowTimers;
  let waiting = false;
  let stopped = false;
  const run = (f: PollRound) => {
    if (waiting || stopped) return;
    let result: unknown;
    try {
      result = f();
    } catch {
      return;
    }
    if (!isThenable(result)) return;
    waiting = true;
    const settle = () => {
      waiting = false;
    };
    result.then(settle, settle);
  };
  if (options.immediate ?? true) run(options.first ?? round);
  const handle = timers.every(() => run(round), everyMs);
  return () => {
    stopped = true;
    timers.clear(handle);
  };
}

/** `startPoll` for a component, while it is mounted and `enabled`; started again when `round`,
 *  `first` (keep them stable: useCallback), `enabled` or `everyMs` change. */
export function usePoll(round: PollRound, everyMs: number, options: { enabled?: boolean; first?: PollRound; immediate?: boolean } = {}): void {
  const { enabled = true, first, immediate = true } = options;
  useEffect(() => (enabled ? startPoll(round, everyMs, { first, immediate }) : undefined), [round, first, enabled, immediate, everyMs]);
}
