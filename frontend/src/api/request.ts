// The two calling conventions over the transport, and the argument normalisation.
import { transport } from '@/app/transport';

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

function envelopeError(reply: unknown): Error | null {
  if (reply && typeof reply === 'object' && 'error' in reply) {
    const error = (reply as ReplyEnvelope).error;
    if (error) return new Error(typeof error.message === 'string' && error.message ? error.message : 'Unknown error');
  }
  return null;
}

async function call(name: string, params: unknown): Promise<unknown> {
  const args = params === undefined ? {} : { params: normalizeArgs(params) };
  try {
    const reply = await transport().invoke(name, args);
    const error = envelopeError(reply);
    if (error) throw error;
    return reply;
  } catch (failure) {
    console.error(`API Error [${name}]:`, failure);
    throw toError(failure);
  }
}

/** `{params}` in, `result.data` out; fails with `error.message`. */
export async function request<T = unknown>(name: string, params?: unknown): Promise<T> {
  const reply = (await call(name, params)) as ReplyEnvelope<T> | null;
  return (reply?.result?.data ?? null) as T;
}

/** Like `request`, but answers the `result` object (or the whole reply when it has none). */
export async function simpleRequest<T = unknown>(name: string, params?: unknown): Promise<T> {
  const reply = await call(name, params);
  if (reply && typeof reply === 'object' && 'result' in reply) return (reply as { result: T }).result;
  return reply as T;
}

/** Commands that answer their payload itself and fail by rejecting: arguments as given. */
export async function invokeDirect<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await transport().invoke<T>(name, normalizeArgs(args ?? {}));
  } catch (failure) {
    console.error(`API Error [${name}]:`, failure);
    throw toError(failure);
  }
}

/** Direct invocation whose envelope is read by hand; `fallback` when the error has no text. */
export async function invokeEnvelope<T = unknown>(
  name: string,
  args: Record<string, unknown>,
  fallback: string,
): Promise<T> {
  const reply = await invokeDirect<ReplyEnvelope<T>>(name, args);
  if (reply?.error) throw new Error(reply.error.message || fallback);
  return (reply?.result?.data ?? null) as T;
}
