// A transport whose answers a test scripts, and which records every call.
import type { EventHandler, Transport, Unlisten } from '@/app/transport';

export type Answer = { ok: boolean; value: unknown };

export class FakeTransport implements Transport {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[] = [];
  private answers = new Map<string, (args: Record<string, unknown> | undefined) => Answer>();
  private handlers = new Map<string, Set<EventHandler>>();

  answer(cmd: string, f: ((args: Record<string, unknown> | undefined) => Answer) | Answer): this {
    this.answers.set(cmd, typeof f === 'function' ? f : () => f);
    return this;
  }

  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    this.calls.push({ cmd, args });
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

/** Holds back the calls of `cmds` (of every command when none is named) until the returned
 *  release is called; then they are made (and recorded) in the order they came. */
export function holdAnswers(transport: FakeTransport, ...cmds: string[]): () => void {
  let release: () => void = () => undefined;
  const held = new Promise<void>((r) => (release = r));
  const invoke = transport.invoke.bind(transport);
  transport.invoke = <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
    if (cmds.length > 0 && !cmds.includes(cmd)) return invoke<T>(cmd, args);
    return held.then(() => invoke<T>(cmd, args));
  };
  return release;
}
