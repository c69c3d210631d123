// Every row of a long report, loaded page by page: one answer of a hundred thousand orders is
// hundreds of megabytes of text, more than a page can take in one message; pages of a few
// thousand keep each answer small and let the export show how far it has come. Each page may
// be reduced at once (`keep`, awaited before the next page is asked for) so that only what the
// file needs stays in memory.
export const LOAD_PAGE_ROWS = 5000;

/** Pages 1, 2, … of `pageRows` until `total` rows (or a short page) have come. */
export async function loadInPages<T, U = T>(
  total: number,
  fetchPage: (page: number, rows: number) => Promise<{ items?: T[] | null } | null>,
  onProgress?: (done: number, total: number) => void,
  pageRows = LOAD_PAGE_ROWS,
  keep: (items: T[]) => U[] | Promise<U[]> = (items) => items as unknown as U[],
): Promise<U[]> {
  const out: U[] = [];
  for (let page = 1, done = 0; done < total; page++) {
    const items = ((await fetchPage(page, pageRows))?.items ?? []).slice(0, total - done);
    done += items.length;
    out.push(...(await keep(items)));
    onProgress?.(done, total);
    if (items.length < pageRows) break;
  }
  return out;
}

/** The latest creation time among the orders, in ms since the epoch (null when none has one). */
function latestCreated(orders: readonly { d_created?: string | null }[], before: number | null): number | null {
  let latest = before;
  for (const o of orders) {
    const at = o.d_created ? Date.parse(o.d_created) : Number.NaN;
    if (!Number.isNaN(at) && (latest === null || at > latest)) latest = at;
  }
  return latest;
}

/** A walk over the orders of a report that may grow while it is read (sales closed meanwhile in
 *  a period that reaches now), page by page until a short page rather than up to the count the
 *  screen was shown: a sale closed since then would otherwise push the period's last row out of
 *  the file. With `createdUpTo` the orders created after it are left out, so that a second walk
 *  hands over the rows of a first one although sales came meanwhile (in the newest-first list
 *  they come before all of them). Each page is handed to `keep` (awaited before the next is
 *  asked for); progress goes against `expected` (or the rows seen, once more came). Answers the
 *  latest creation time the walk saw, the `createdUpTo` of a walk that must see the same rows. */
export async function walkOrderPages<T extends { d_created?: string | null }>(
  fetchPage: (page: number, rows: number) => Promise<{ items?: T[] | null } | null>,
  keep: (orders: T[]) => void | Promise<void>,
  expected: number,
  options: { onProgress?: (done: number, total: number) => void; createdUpTo?: number | null; pageRows?: number } = {},
): Promise<number | null> {
  const pageRows = options.pageRows ?? LOAD_PAGE_ROWS;
  const upTo = options.createdUpTo ?? null;
  let latest: number | null = null;
  for (let page = 1, done = 0; ; page++) {
    const items = (await fetchPage(page, pageRows))?.items ?? [];
    done += items.length;
    latest = latestCreated(items, latest);
    await keep(upTo === null ? items : items.filter((o) => !o.d_created || !(Date.parse(o.d_created) > upTo)));
    options.onProgress?.(done, Math.max(expected, done));
    if (items.length < pageRows) return latest;
  }
}
