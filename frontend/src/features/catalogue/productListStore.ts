// The product list the core pages: the query, the shown page and its pagination. Loads are
// numbered and only the latest answer is kept; a failed load keeps the last page.
import { create } from 'zustand';
import type { ProductEntity } from '@/api/records';
import { productApi } from '@/features/catalogue/productApi';
import { INITIAL_PRODUCT_QUERY, productRequest, type ProductQuery } from '@/features/catalogue/productModel';
import type { Pagination } from '@/stores/pagedStore';

export interface ProductQueryChange {
  page?: number;
  sortField?: ProductQuery['sortField'];
  sortOrder?: ProductQuery['sortOrder'];
  filters?: Partial<ProductQuery['filters']>;
}

interface ProductListState {
  query: ProductQuery;
  rows: ProductEntity[];
  pagination: Pagination | null;
  loading: boolean;
  /** Applies the change (a new sort or filter goes back to page 1) and loads the page. */
  load: (change?: ProductQueryChange) => Promise<void>;
  reset: () => void;
}

/** The query after a change: a sort or filter change returns to the first page. */
export function changeQuery(q: ProductQuery, change: ProductQueryChange): ProductQuery {
  const back = change.filters !== undefined || change.sortField !== undefined || change.sortOrder !== undefined;
  return {
    page: change.page ?? (back ? 1 : q.page),
    sortField: change.sortField ?? q.sortField,
    sortOrder: change.sortOrder ?? q.sortOrder,
    filters: change.filters ? { ...q.filters, ...change.filters } : q.filters,
  };
}

let latest = 0;

export const useProductListStore = create<ProductListState>()((set, get) => ({
  query: INITIAL_PRODUCT_QUERY,
  rows: [],
  pagination: null,
  loading: false,
  load: async (change = {}) => {
    const query = changeQuery(get().query, change);
    const ticket = ++latest;
    set({ query, loading: true });
    try {
      const reply = await productApi.getProductsPaginated(productRequest(query));
      if (ticket !== latest) return;
      const { items, ...pagination } = reply ?? { items: [], page: query.page, count: 0, limit: 0, pageCount: 0 };
      set({ rows: items ?? [], pagination, loading: false });
    } catch (e) {
      if (ticket !== latest) return;
      console.error('[Products] Failed to load the page:', e);
      set({ loading: false });
    }
  },
  reset: () => {
    latest += 1;
    set({ query: INITIAL_PRODUCT_QUERY, rows: [], pagination: null, loading: false });
  },
}));
