// The checks every call of a command store gets, over a table of the store's calls: it sends its
// command with the screen's arguments and reads `loading` while it runs; a refusal is kept in
// `error` and raised to the screen.
import { beforeEach, expect, it } from 'vitest';
import type { StoreApi, UseBoundStore } from 'zustand';
import { COMMANDS, type CommandName } from '@/api/commands';
import { setTransport } from '@/app/transport';
import type { LoadingState } from '@/stores/runAction';
import { FakeTransport, expectSends, failure, type Answer } from '@/test/fakeTransport';

/** [what, the store's name, the command, the call, the arguments it must carry]. */
export type StoreCall<S extends string> = [string, S, string, () => Promise<unknown>, Record<string, unknown>];

/** A refusal of `cmd` in the command's form: the envelope's error, or the rejection with the text. */
export const refusalOf = (cmd: string, text: string): Answer =>
  COMMANDS[cmd as CommandName]?.form === 'own' ? { ok: false, value: text } : failure({ message: text });

/** Registers, in the enclosing `describe`, the checks of each call (refused with `refusal`). */
export function checkStoreCalls<S extends string>(
  stores: Record<S, UseBoundStore<StoreApi<LoadingState>>>,
  calls: StoreCall<S>[],
  refusal = 'database_error.locked',
): void {
  beforeEach(() => {
    for (const s of Object.values<UseBoundStore<StoreApi<LoadingState>>>(stores)) s.setState({ loading: false, error: null });
  });

  it.each(calls)('%s sends its command with its arguments, loading while it runs', async (_name, store, cmd, action, args) => {
    await expectSends(action, cmd, args, () => stores[store].getState().loading);
    expect(stores[store].getState().error).toBeNull();
  });

  it.each(calls)('a refused %s keeps the failure in error and raises it', async (_name, store, cmd, action) => {
    setTransport(new FakeTransport().answer(cmd, refusalOf(cmd, refusal)));
    await expect(action()).rejects.toThrow(refusal);
    expect(stores[store].getState().loading).toBe(false);
    expect(stores[store].getState().error).toContain(refusal);
  });
}
