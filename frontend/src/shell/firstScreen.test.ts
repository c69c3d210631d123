import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_SCREEN_LIMIT_MS, LOGIN_PAINTED_MARK, afterFirstScreen } from '@/shell/firstScreen';

/** The observer's entries arrive as a later task: waits for them. */
const settle = () => new Promise((resolve) => setImmediate(resolve));

describe('afterFirstScreen', () => {
  beforeEach(() => {
    performance.clearMarks(LOGIN_PAINTED_MARK);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    performance.clearMarks(LOGIN_PAINTED_MARK);
  });

  // Each case: the restore's outcome, whether the login paints (before the call or after it),
  // whether the limit passes, and whether the work ran by then.
  const cases: {
    name: string;
    restore: 'user' | 'none' | 'failed' | 'pending';
    mark: 'before' | 'after' | 'never';
    limitPasses: boolean;
    runs: boolean;
  }[] = [
    { name: 'the login painted', restore: 'none', mark: 'after', limitPasses: false, runs: true },
    { name: 'the login painted before the call', restore: 'pending', mark: 'before', limitPasses: false, runs: true },
    { name: 'a restored user, no login', restore: 'user', mark: 'never', limitPasses: false, runs: true },
    { name: 'no user and no login yet', restore: 'none', mark: 'never', limitPasses: false, runs: false },
    { name: 'no user, no login, the limit passed', restore: 'none', mark: 'never', limitPasses: true, runs: true },
    { name: 'a failed restore, the limit passed', restore: 'failed', mark: 'never', limitPasses: true, runs: true },
    { name: 'the restore still running', restore: 'pending', mark: 'never', limitPasses: true, runs: false },
  ];
  it.each(cases)('$name', async ({ restore, mark, limitPasses, runs }) => {
    const restored =
      restore === 'user'
        ? Promise.resolve({ id: 1 })
        : restore === 'none'
          ? Promise.resolve(null)
          : restore === 'failed'
            ? Promise.reject(new Error('no core'))
            : new Promise(() => undefined);
    if (mark === 'before') performance.mark(LOGIN_PAINTED_MARK);
    const work = vi.fn();
    const stop = afterFirstScreen(restored, work);
    await settle();
    if (mark === 'after') performance.mark(LOGIN_PAINTED_MARK);
    await settle();
    if (limitPasses) vi.advanceTimersByTime(FIRST_SCREEN_LIMIT_MS);
    expect(work).toHaveBeenCalledTimes(runs ? 1 : 0);
    stop();
  });

  it('runs the work once, whichever comes after the first', async () => {
    const work = vi.fn();
    const stop = afterFirstScreen(Promise.resolve({ id: 1 }), work);
    await settle();
    performance.mark(LOGIN_PAINTED_MARK);
    await settle();
    vi.advanceTimersByTime(FIRST_SCREEN_LIMIT_MS);
    expect(work).toHaveBeenCalledTimes(1);
    stop();
  });

  it('never runs once cancelled', async () => {
    const work = vi.fn();
    const stop = afterFirstScreen(Promise.resolve(null), work);
    await settle();
    stop();
    performance.mark(LOGIN_PAINTED_MARK);
    await settle();
    vi.advanceTimersByTime(FIRST_SCREEN_LIMIT_MS);
    expect(work).not.toHaveBeenCalled();
  });
});
