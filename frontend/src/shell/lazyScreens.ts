// Lazily loaded screens: each registers its loader; after the main frame mounts, the loaders
// run one at a time while the window is idle. A loader runs at most once.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

type Loader = () => Promise<unknown>;
const loaders: Loader[] = [];

/** A loader that runs once, whoever calls it first. */
function once<T>(load: () => Promise<T>): () => Promise<T> {
  let p: Promise<T> | null = null;
  return () => {
    if (!p) p = load();
    return p;
  };
}

export function lazyScreen<M extends Record<string, unknown>, K extends keyof M>(
  load: () => Promise<M>,
  exportName: K,
): LazyExoticComponent<ComponentType> {
  const run = once(load);
  loaders.push(run);
  return lazy(async () => ({ default: (await run())[exportName] as ComponentType }));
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
  let i = 0;
  const next = () => {
    if (i >= loaders.length) return;
    const loader = loaders[i++];
    whenIdle(() => {
      loader().catch(() => undefined).finally(next);
    });
  };
  next();
}
