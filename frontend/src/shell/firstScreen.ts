// The window's work that can wait for its first screen: the stores the sales screens read, the
// device configuration, the toast host and the main frame's chunk. Run before the login had
// painted, their scripts and replies held the login's first frame back; so they start once the
// login screen has painted (its "dorvant:login-painted" mark), at once when the session is
// restored with a user (the frame is the first screen then), and at the latest a short while
// after the restore ended, whatever page shows.

export const LOGIN_PAINTED_MARK = 'dorvant:login-painted';

/** How long after the restore the work starts when no login has painted. */
export const FIRST_SCREEN_LIMIT_MS = 2000;

/** Runs `work` once, by the rules above; the returned function cancels it when it has not run. */
export function afterFirstScreen(restored: Promise<unknown>, work: () => void): () => void {
  let done = false;
  let observer: PerformanceObserver | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    done = true;
    observer?.disconnect();
    clearTimeout(timer);
  };
  const run = () => {
    if (done) return;
    stop();
    work();
  };
  if (typeof PerformanceObserver === 'undefined') {
    run();
    return stop;
  }
  observer = new PerformanceObserver((list) => {
    if (list.getEntriesByName(LOGIN_PAINTED_MARK).length > 0) run();
  });
  observer.observe({ type: 'mark', buffered: true });
  restored.then(
    (user) => {
      if (user) run();
      else if (!done) timer = setTimeout(run, FIRST_SCREEN_LIMIT_MS);
    },
    () => {
      if (!done) timer = setTimeout(run, FIRST_SCREEN_LIMIT_MS);
    },
  );
  return stop;
}
