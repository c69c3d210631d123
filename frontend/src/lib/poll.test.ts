import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startPoll } from '@/lib/poll';

// Rounds the test settles by hand: each call of `round` is one waiting call until settled.
function heldRounds() {
  const settles: { resolve: () => void; reject: (e: unknown) => void }[] = [];
  const round = vi.fn(
    () =>
      new Promise<void>((resolve, reject) => {
        settles.push({ resolve, reject });
      }),
  );
  return { round, settles };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe('a screen poller', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends no round while the previous one waits, and goes on once it has settled', async () => {
    const { round, settles } = heldRounds();
    const stop = startPoll(round, 10_000);
    expect(round).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10_000 * 5);
    expect(round, 'five ticks while the first round waits').toHaveBeenCalledTimes(1);
    settles[0].resolve();
    await flush();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(round).toHaveBeenCalledTimes(2);
    stop();
  });

  it.each([
    ['answers', (s: { resolve: () => void }) => s.resolve()],
    ['fails', (s: { reject: (e: unknown) => void }) => s.reject('служба зарядки не отвечает, попробуйте позже')],
  ])('asks at every tick while the peer %s at once', async (_name, settle) => {
    const { round, settles } = heldRounds();
    const stop = startPoll(round, 10_000);
    for (let tick = 1; tick <= 4; tick += 1) {
      settle(settles[tick - 1]);
      await flush();
      await vi.advanceTimersByTimeAsync(10_000);
      expect(round).toHaveBeenCalledTimes(tick + 1);
    }
    stop();
  });

  it('keeps polling after a round that throws or returns no promise', async () => {
    let calls = 0;
    const stop = startPoll(() => {
      calls += 1;
      if (calls === 1) throw new Error('boom');
      return undefined;
    }, 1_000);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(calls).toBe(4);
    stop();
  });

  it('runs its first round, or none, at once as asked, and nothing after the stop', async () => {
    const { round } = heldRounds();
    const first = vi.fn(() => undefined);
    const stop = startPoll(round, 5_000, { first });
    expect([first.mock.calls.length, round.mock.calls.length]).toEqual([1, 0]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(round).toHaveBeenCalledTimes(1);
    stop();
    await vi.advanceTimersByTimeAsync(50_000);
    expect(round, 'no round after the stop').toHaveBeenCalledTimes(1);

    const later = vi.fn(() => undefined);
    const stopLater = startPoll(later, 5_000, { immediate: false });
    expect(later).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(later).toHaveBeenCalledTimes(1);
    stopLater();
  });

  it('does not start again when a round waiting at the stop settles after it', async () => {
    const { round, settles } = heldRounds();
    const stop = startPoll(round, 1_000);
    stop();
    settles[0].resolve();
    await flush();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(round).toHaveBeenCalledTimes(1);
  });
});
