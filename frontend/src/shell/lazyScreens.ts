// Lazily loaded screens: each chunk's loader is registered once, in the order of first use in
// the route table; after the main frame mounts, the loaders run one at a time while the window
// is idle. A loader runs at most once, whether the preloading or a navigation starts it. Each
// chunk also brings the whole catalogue (the entry module holds only the login's texts), so a
// screen never renders before its texts are there.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { loadScreenTexts } from '@/i18n';

type Loader = () => Promise<Record<string, unknown>>;
const registered = new Map<Loader, Loader>();

/** A loader that runs once, whoever calls it first. */
function once<T>(load: () => Promise<T>): () => Promise<T> {
  let p: Promise<T> | null = null;
  return () => {
    if (!p) p = load();
    return p;
  };
}

/** The run-once form of a chunk's loader, registered for the idle preloading. */
function chunkLoader(load: Loader): Loader {
  let run = registered.get(load);
  if (!run) {
    run = once(async () => (await Promise.all([load(), loadScreenTexts()]))[0]);
    registered.set(load, run);
  }
  return run;
}

/** The screen exported as `exportName` by the chunk that `load` brings. */
export function lazyScreen(load: Loader, exportName: string): LazyExoticComponent<ComponentType> {
  const run = chunkLoader(load);
  return lazy(async () => {
    const screen = (await run())[exportName];
    if (typeof screen !== 'function' && (typeof screen !== 'object' || screen === null))
      throw new Error(`the screen ${exportName} is missing from its chunk`);
    return { default: screen as ComponentType };
  });
}

/** Starts loading a chunk now (once); failures are left to the screen that needs it. */
export function preloadChunk(load: Loader): void {
  chunkLoader(load)().catch(() => undefined);
}

/** The chunks registered so far, in registration order. */
export function registeredChunks(): Loader[] {
  return Array.from(registered.values());
}

let preloading = false;

function whenIdle(f: () => void): void {
  const w = window as Window & { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number };
  if (w.requestIdleCallback) w.requestIdleCallback(f, { timeout: 2000 });
  else setTimeout(f, 50);
}

export function startIdlePreloading(): void {
  if (preloading) return;
  preloading = true;
  const loaders = registeredChunks();
  let i = 0;
  const next = () => {
    // A page that has gone (a test's environment torn down while a chunk loaded) ends the chain.
    if (i >= loaders.length || typeof window === 'undefined') return;
    const loader = loaders[i++];
    whenIdle(() => {
      loader().catch(() => undefined).finally(next);
    });
  };
  next();
}
