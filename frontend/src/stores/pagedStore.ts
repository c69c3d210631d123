// Stores over one page of a list the core pages: the query, the rows and the pagination.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import type { Id } from '@/api/types';
import type { PagedResponse } from '@/api/records';
import { upsertById, type WithId } from '@/stores/listStore';

export interface PagedQuery {
  first: number;
  rows: number;
  page: number;
  sortField: string;
  sortOrder: 'Asc' | 'Desc';
  filters: Record<string, unknown>;
}

export type Pagination = Omit<PagedResponse<unknown, unknown>, 'items'>;

/** The query after a change; new filters go back to the first page. */
export function nextQuery(query: PagedQuery, change: Partial<PagedQuery>): PagedQuery {
  const merged = { ...query, ...change };
  if (change.filters !== undefined) return { ...merged, first: 0, page: 1 };
  return merged;
}

/** The paged-table request of a query; `R` is the table's request record, whose column and
 * filter names the screen's query holds. */
export function toLazyTableState<R = ReturnType<typeof plainState>>(q: PagedQuery): R {
  return plainState(q) as R;
}

function plainState(q: PagedQuery) {
  return { first: q.first, rows: q.rows, page: q.page, sort_field: q.sortField, sort_order: q.sortOrder, filters: q.filters };
}

export interface PagedState<T extends WithId, D = T> {
  rows: T[];
  pagination: Pagination | null;
  query: PagedQuery;
  loading: boolean;
  error: string | null;
  load: (change?: Partial<PagedQuery>) => Promise<void>;
  pageChange: (first: number, rows: number) => Promise<void>;
  save: (record: D) => Promise<T>;
  remove: (id: Id) => Promise<void>;
}

export function createPagedStore<T extends WithId, D, R>(
  initial: Pick<PagedQuery, 'sortField' | 'sortOrder'>,
  commands: { list: (q: R) => Promise<PagedResponse<T> | null>; save: (r: D) => Promise<T>; remove: (id: Id) => Promise<unknown> },
): UseBoundStore<StoreApi<PagedState<T, D>>> {
  return create<PagedState<T, D>>()((set, get) => {
    const fail = (e: unknown): never => {
      set({ loading: false, error: e instanceof Error ? e.message : String(e) });
      throw e;
    };
    return {
      rows: [],
      pagination: null,
      query: { first: 0, rows: 25, page: 1, filters: {}, ...initial },
      loading: false,
      error: null,
      load: async (change = {}) => {
        const query = nextQuery(get().query, change);
        set({ query, loading: true, error: null });
        try {
          const reply = await commands.list(toLazyTableState<R>(query));
          const { items, ...pagination } = reply ?? { items: [], page: 1, count: 0, limit: query.rows, pageCount: 0 };
          set({ rows: items ?? [], pagination, loading: false });
        } catch (e) {
          fail(e);
        }
      },
      pageChange: (first, rows) => get().load({ first, rows, page: Math.floor(first / Math.max(rows, 1)) + 1 }),
      save: async (record) => {
        set({ loading: true, error: null });
        try {
          const row = await commands.save(record);
          set((s) => ({ rows: upsertById(s.rows, row), loading: false }));
          return row;
        } catch (e) {
          return fail(e);
        }
      },
      remove: async (id) => {
        set({ loading: true, error: null });
        try {
          await commands.remove(id);
          set((s) => ({ rows: s.rows.filter((r) => r.id !== id), loading: false }));
        } catch (e) {
          fail(e);
        }
      },
    };
  });
}
