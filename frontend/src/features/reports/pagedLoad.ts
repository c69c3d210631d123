// Every row of a long report, loaded page by page: one answer of a hundred thousand orders is
// hundreds of megabytes of text, more than a page can take in one message; pages of a few
// thousand keep each answer small and let the export show how far it has come.
export const LOAD_PAGE_ROWS = 5000;

/** Pages 1, 2, … of `pageRows` until `total` rows (or a short page) have come. */
export async function loadInPages<T>(
  total: number,
  fetchPage: (page: number, rows: number) => Promise<{ items?: T[] | null } | null>,
  onProgress?: (done: number, total: number) => void,
  pageRows = LOAD_PAGE_ROWS,
): Promise<T[]> {
  const out: T[] = [];
  for (let page = 1; out.length < total; page++) {
    const items = (await fetchPage(page, pageRows))?.items ?? [];
    out.push(...items.slice(0, total - out.length));
    onProgress?.(out.length, total);
    if (items.length < pageRows) break;
  }
  return out;
}
