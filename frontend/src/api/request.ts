// The one way the front end calls a core command (`invoke`) and the argument normalisation.
import { transport } from '@/app/transport';
import { COMMANDS, type CommandName, type Commands, type ReplyShape } from '@/api/commands';

export interface ReplyEnvelope<T = unknown> {
  error: { message?: string } | null;
  result: { data: T } | null;
}

/** Every big integer becomes an ordinary number, through arrays and objects. */
export function normalizeArgs<T>(value: T): T {
  if (typeof value === 'bigint') return Number(value) as unknown as T;
  if (Array.isArray(value)) return (value as unknown[]).map((v) => normalizeArgs(v)) as unknown as T;
  if (value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) out[k] = normalizeArgs(v);
    return out as T;
  }
  return value;
}

/** A failure as an Error whose message is the text the operator may see. */
export function toError(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  if (failure && typeof failure === 'object' && typeof (failure as { message?: unknown }).message === 'string')
    return new Error((failure as { message: string }).message);
  if (typeof failure === 'string') return new Error(failure);
  return new Error('Unknown API error');
}

type Form = 'envelope' | 'own';

/** The argument object of a command, and what its reply carries. */
export type ArgsOf<N extends CommandName> = Commands[N]['args'];
export type ReplyOf<N extends CommandName> = Commands[N]['reply'];

function shapeOf(value: unknown): ReplyShape {
  if (value === null || value === undefined) return 'none';
  if (Array.isArray(value)) return 'list';
  if (typeof value === 'object') return 'record';
  if (typeof value === 'string') return 'text';
  if (typeof value === 'number') return 'number';
  if (typeof value === 'boolean') return 'flag';
  return 'any';
}

/** Whether a value has the shape the command's row promises; no value stands for an empty reply. */
function fits(shape: ReplyShape, value: unknown): boolean {
  const actual = shapeOf(value);
  if (shape === 'any' || actual === 'none') return true;
  if (shape === 'decimal') return actual === 'text' || actual === 'number';
  return actual === shape;
}

function rowOf(name: string) {
  return Object.prototype.hasOwnProperty.call(COMMANDS, name) ? COMMANDS[name as CommandName] : undefined;
}

/**
 * Sends one command and reads its reply as `form` says: an envelope gives its `result.data` or
 * fails with its `error.message` ("Unknown error" when the error has no text); the own form is the
 * value. A reply of another shape than the command's row promises is refused.
 */
async function call(name: string, wireArgs: Record<string, unknown>, form: Form): Promise<unknown> {
  let reply: unknown;
  try {
    reply = await transport().invoke(name, normalizeArgs(wireArgs));
  } catch (failure) {
    console.error(`API Error [${name}]:`, failure);
    throw toError(failure);
  }
  const row = rowOf(name);
  let value = reply;
  if (form === 'envelope') {
    const envelope = reply !== null && typeof reply === 'object' ? (reply as Partial<ReplyEnvelope>) : null;
    if (envelope?.error) {
      const error = new Error(typeof envelope.error.message === 'string' && envelope.error.message ? envelope.error.message : 'Unknown error');
      console.error(`API Error [${name}]:`, error);
      throw error;
    }
    if (row && !(envelope && ('result' in envelope || 'error' in envelope))) throw replyError(name, 'an envelope', reply);
    value = envelope?.result?.data ?? null;
  }
  if (row && row.form === form && !fits(row.reply, value)) throw replyError(name, `a reply of shape ${row.reply}`, value);
  return value;
}

function replyError(name: string, expected: string, got: unknown): Error {
  const error = new Error(`The reply to ${name} is not ${expected} (${shapeOf(got)})`);
  console.error(`API Error [${name}]:`, error);
  return error;
}

/** The argument object a command of this row is sent: a record under "params", flat keys, or nothing. */
function wire(name: string, args: unknown): Record<string, unknown> {
  if (args === undefined) return {};
  if (rowOf(name)?.args === 'flat') return args as Record<string, unknown>;
  return { params: args };
}

/** Calls a core command with its argument object and answers what its reply carries, checked. */
export function invoke<N extends CommandName>(
  name: N,
  ...args: ArgsOf<N> extends void ? [] : [ArgsOf<N>]
): Promise<ReplyOf<N>> {
  // The reply's shape is checked against the command's row; its record type is the row's promise.
  return call(name, wire(name, args[0]), COMMANDS[name].form) as Promise<ReplyOf<N>>;
}
