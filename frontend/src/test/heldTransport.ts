// A scripted transport that can hold its answers back, for checking what a store shows while a
// command is on its way.
import { expect } from 'vitest';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope } from '@/test/fakeTransport';

export class HeldTransport extends FakeTransport {
  private held: (() => void)[] | null = null;

  /** From now on every answer waits until `release`. */
  hold(): this {
    this.held = [];
    return this;
  }

  /** Lets the held answers through and answers at once again. */
  release(): void {
    const waiting = this.held ?? [];
    this.held = null;
    for (const go of waiting) go();
  }

  override invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    const held = this.held;
    if (!held) return super.invoke<T>(cmd, args);
    return new Promise<void>((go) => held.push(go)).then(() => super.invoke<T>(cmd, args));
  }
}

/** Runs `action` with its answers held: `loading` reads true until they arrive, false after. */
export async function expectLoadingWhile(t: HeldTransport, loading: () => boolean, action: () => Promise<unknown>): Promise<void> {
  t.hold();
  const running = action().catch(() => undefined);
  expect(loading(), 'loading while the command runs').toBe(true);
  t.release();
  await running;
  expect(loading(), 'loading after the answer').toBe(false);
}

/** Runs `action` against a core that answers `cmd` with an empty reply: it sends `cmd` alone,
 *  with `args` among its parameters, and `loading` reads true until the answer arrives. */
export async function expectSends(
  action: () => Promise<unknown>,
  cmd: string,
  args: Record<string, unknown>,
  loading: () => boolean,
  reply: unknown = null,
): Promise<void> {
  const t = new HeldTransport().answer(cmd, envelope(reply));
  setTransport(t);
  await expectLoadingWhile(t, loading, action);
  expect(t.commands()).toEqual([cmd]);
  expect(t.calls[0]?.args?.params ?? {}).toMatchObject(args);
}
