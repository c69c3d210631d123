// A transport whose answers a test scripts, and which records every call. It can hold answers
// back (`hold`), for checking what a store or a screen shows while a command is on its way.
import { expect } from 'vitest';
import { COMMANDS, type CommandName } from '@/api/commands';
import { setTransport, type EventHandler, type Transport, type Unlisten } from '@/app/transport';

export type Answer = { ok: boolean; value: unknown };

export class FakeTransport implements Transport {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[] = [];
  private answers = new Map<string, (args: Record<string, unknown> | undefined) => Answer>();
  private handlers = new Map<string, Set<EventHandler>>();
  private gates: { cmds: string[]; open: Promise<void> }[] = [];

  answer(cmd: string, f: ((args: Record<string, unknown> | undefined) => Answer) | Answer): this {
    this.answers.set(cmd, typeof f === 'function' ? f : () => f);
    return this;
  }

  /** Holds back the answers to `cmds` (to every command when none is named) until the returned
   *  release is called. A held call is recorded when it is made; on release the held calls are
   *  answered in the order they came, by the answers scripted by then, and later calls are
   *  answered at once again. */
  hold(...cmds: string[]): () => void {
    let open: () => void = () => undefined;
    const gate = { cmds, open: new Promise<void>((r) => (open = r)) };
    this.gates.push(gate);
    return () => {
      this.gates = this.gates.filter((g) => g !== gate);
      open();
    };
  }

  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    this.calls.push({ cmd, args });
    const held = this.gates.filter((g) => g.cmds.length === 0 || g.cmds.includes(cmd));
    if (held.length > 0) return Promise.all(held.map((g) => g.open)).then(() => this.answerOf<T>(cmd, args));
    return this.answerOf<T>(cmd, args);
  }

  private answerOf<T>(cmd: string, args: Record<string, unknown> | undefined): Promise<T> {
    const f = this.answers.get(cmd);
    // The shell's bridge rejects with the bare text (or whatever the command threw): so does this.
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    if (!f) return Promise.reject(`Command ${cmd} not found`);
    const a = f(args);
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    return a.ok ? Promise.resolve(a.value as T) : Promise.reject(a.value);
  }

  async listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler as EventHandler);
    return () => set?.delete(handler as EventHandler);
  }

  emit(event: string, payload: unknown): void {
    for (const h of this.handlers.get(event) ?? []) h({ event, payload });
  }

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }
}

export const ok = (value: unknown): Answer => ({ ok: true, value });
export const envelope = (data: unknown): Answer => ({ ok: true, value: { error: null, result: { data } } });
export const failure = (message: unknown): Answer => ({ ok: true, value: { error: message, result: null } });

/** Runs `action` with its answers held: `loading` reads true until they arrive, false after. */
export async function expectLoadingWhile(t: FakeTransport, loading: () => boolean, action: () => Promise<unknown>): Promise<void> {
  const release = t.hold();
  const running = action().catch(() => undefined);
  expect(loading(), 'loading while the command runs').toBe(true);
  release();
  await running;
  expect(loading(), 'loading after the answer').toBe(false);
}

/** The answer a command gives in its own form: its value in the reply envelope, or the value itself. */
export const answerOf = (cmd: string, value: unknown): Answer => (COMMANDS[cmd as CommandName]?.form === 'own' ? ok(value) : envelope(value));

/** What a call of `cmd` was sent: its parameters, or its flat keys. */
export const sentArgs = (cmd: string, call: { args: Record<string, unknown> | undefined } | undefined) =>
  (COMMANDS[cmd as CommandName]?.args === 'flat' ? call?.args : call?.args?.params) ?? {};

/** Runs `action` against a core that answers `cmd` with an empty reply (in the command's form):
 *  it sends `cmd` alone, with `args` among its parameters (or flat keys), and `loading` reads true
 *  until the answer arrives. */
export async function expectSends(
  action: () => Promise<unknown>,
  cmd: string,
  args: Record<string, unknown>,
  loading: () => boolean,
  reply: unknown = null,
): Promise<void> {
  const t = new FakeTransport().answer(cmd, answerOf(cmd, reply));
  setTransport(t);
  await expectLoadingWhile(t, loading, action);
  expect(t.commands()).toEqual([cmd]);
  expect(sentArgs(cmd, t.calls[0])).toMatchObject(args);
}
