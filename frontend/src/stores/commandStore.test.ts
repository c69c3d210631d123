import { describe, expect, it } from 'vitest';
import { createCommandStore } from '@/stores/commandStore';

function later<T>() {
  let settle!: { ok: (v: T) => void; fail: (e: unknown) => void };
  const promise = new Promise<T>((ok, fail) => (settle = { ok, fail }));
  return { promise, ...settle };
}

describe('command stores', () => {
  it('hands back the answer, and loading lasts while any command runs', async () => {
    const first = later<number>();
    const second = later<string>();
    const store = createCommandStore({ first: (n: number) => first.promise.then((v) => v + n), second: () => second.promise });
    const a = store.getState().first(1);
    const b = store.getState().second();
    expect(store.getState().loading).toBe(true);
    first.ok(41);
    expect(await a).toBe(42);
    expect(store.getState().loading).toBe(true);
    second.ok('done');
    expect(await b).toBe('done');
    expect(store.getState().loading).toBe(false);
    expect(store.getState().error).toBeNull();
  });

  it('keeps a failure in error, raises it, and the next command clears it', async () => {
    const store = createCommandStore({
      refuse: () => Promise.reject(new Error('contract.owes')),
      bare: () => Promise.reject('database_error.locked'), // eslint-disable-line @typescript-eslint/prefer-promise-reject-errors
      pass: () => Promise.resolve(1),
    });
    await expect(store.getState().refuse()).rejects.toThrow('contract.owes');
    expect(store.getState()).toMatchObject({ loading: false, error: 'contract.owes' });
    await expect(store.getState().bare()).rejects.toBe('database_error.locked');
    expect(store.getState().error).toBe('database_error.locked');
    await store.getState().pass();
    expect(store.getState().error).toBeNull();
  });
});
