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
