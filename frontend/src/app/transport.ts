// The one way the front end reaches the core: invoke a command by name with one object of
// named arguments, and listen to the core's events. Two implementations: the desktop shell's
// injected bridge, and a WebSocket to the headless runner for browser runs.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;
export type Unlisten = () => void;

export interface Transport {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten>;
  /** The page's address of a picture of the data folder (a path below "product_images" or
   *  "logos"), where the transport serves them itself; none where the shell's asset address does. */
  dataFileUrl?(relativePath: string): string | null;
}

interface InjectedBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (e: BridgeEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __DORVANT__?: InjectedBridge;
  }
}

/** The shell's bridge, injected before any page script runs and frozen. */
export class ShellTransport implements Transport {
  constructor(private readonly bridge: InjectedBridge) {}

  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    return this.bridge.invoke(cmd, args ?? {}) as Promise<T>;
  }

  listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    return this.bridge.listen(event, handler as EventHandler);
  }
}

type Pending = { resolve: (v: unknown) => void; reject: (e: unknown) => void };

/** The headless runner's WebSocket: {id, cmd, args} → {id, reply} | {id, error}; {event, payload}. */
export class WebSocketTransport implements Transport {
  private opened: Promise<WebSocket> | null = null;
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<EventHandler>>();

  constructor(
    private readonly url: string,
    /** The runner's HTTP origin and token, for the pictures it serves at "/data/...". */
    private readonly files: { origin: string; token: string } | null = null,
  ) {}

  dataFileUrl(relativePath: string): string | null {
    if (!this.files) return null;
    const path = relativePath.split('/').map(encodeURIComponent).join('/');
    return `${this.files.origin}/data/${path}?token=${encodeURIComponent(this.files.token)}`;
  }

  private connect(): Promise<WebSocket> {
    if (this.opened) return this.opened;
    this.opened = new Promise<WebSocket>((resolve, reject) => {
      const socket = new WebSocket(this.url);
      socket.onopen = () => resolve(socket);
      socket.onerror = () => reject(new Error('bridge connection failed'));
      socket.onclose = () => {
        for (const call of this.pending.values()) call.reject('bridge closed');
        this.pending.clear();
        this.opened = null;
      };
      socket.onmessage = (message) => this.receive(String(message.data));
    });
    return this.opened;
  }

  private receive(text: string): void {
    let data: Record<string, unknown>;
    try {
      data = JSON.parse(text) as Record<string, unknown>;
    } catch {
      return;
    }
    if (typeof data.event === 'string') {
      const set = this.listeners.get(data.event);
      for (const handler of Array.from(set ?? [])) {
        try {
          handler({ event: data.event, payload: data.payload });
        } catch (e) {
          console.error(e);
        }
      }
      return;
    }
    const id = typeof data.id === 'number' ? data.id : -1;
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    if ('reply' in data) call.resolve(data.reply);
    else call.reject(data.error);
  }

  async invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    const socket = await this.connect();
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      socket.send(JSON.stringify({ id, cmd, args: args ?? {} }));
    });
  }

  listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler as EventHandler);
    void this.connect().catch(() => undefined);
    return Promise.resolve(() => {
      set?.delete(handler as EventHandler);
    });
  }
}

/** A transport that has nothing behind it (a page opened outside the program). */
class MissingTransport implements Transport {
  invoke<T>(cmd: string): Promise<T> {
    return Promise.reject(new Error(`Command ${cmd} not found`));
  }
  listen(): Promise<Unlisten> {
    return Promise.resolve(() => undefined);
  }
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * The shell's bridge whenever it is there (the program always injects it before the page
 * runs). Only without it, on a loopback http page whose address names `bridge_token`, the
 * headless runner's WebSocket on the same host serves; page content cannot choose either.
 */
export function chooseTransport(win: Window): Transport {
  if (win.__DORVANT__) return new ShellTransport(win.__DORVANT__);
  const { protocol, hostname, host, search } = win.location;
  const token = new URLSearchParams(search).get('bridge_token') ?? win.sessionStorage.getItem('dorvant.bridge_token');
  if (protocol === 'http:' && LOOPBACK.has(hostname) && token) {
    win.sessionStorage.setItem('dorvant.bridge_token', token);
    return new WebSocketTransport(`ws://${host}/?token=${encodeURIComponent(token)}`, { origin: `http://${host}`, token });
  }
  return new MissingTransport();
}

let current: Transport | null = null;

export function transport(): Transport {
  if (!current) current = chooseTransport(window);
  return current;
}

/** Tests put their own transport in place. */
export function setTransport(t: Transport | null): void {
  current = t;
}
