// The product store, with the current sale, income and outcome prices worked out here.
import { create } from 'zustand';
import { actionRunner } from '@/stores/runAction';
import { productApi } from '@/features/catalogue/productApi';
import type { Id } from '@/api/types';
import type { Decimal, PriceDTO, PriceEntity, PriceType, ProductEntity, ProductInputDTO } from '@/api/records';
import { upsertById } from '@/stores/listStore';
import { findDeletedProduct } from '@/features/catalogue/productModel';

/** What the current prices are worked out from. */
export interface PriceLine {
  price_type: PriceType;
  value: Decimal;
  start_time: string;
  deleted_at?: string | null;
}

/** The latest live price of each type that has started by `now`; 0 without one. A deleted
 *  price never counts. */
export function currentPrices(prices: PriceLine[], now: Date = new Date()) {
  const pick = (type: string) => {
    let best: PriceLine | null = null;
    for (const p of prices) {
      if (p.price_type !== type || p.deleted_at) continue;
      const t = new Date(p.start_time).getTime();
      if (Number.isNaN(t) || t > now.getTime()) continue;
      if (!best || t > new Date(best.start_time).getTime()) best = p;
    }
    return best ? Number(best.value) : 0;
  };
  return { sale_price: pick('Sale'), income_price: pick('Income'), outcome_price: pick('Outcome') };
}

function withPrices(product: ProductEntity, prices: PriceEntity[]): ProductEntity {
  return { ...product, prices, ...currentPrices(prices) };
}

interface ProductState {
  products: ProductEntity[];
  loading: boolean;
  error: string | null;
  loadProducts: () => Promise<void>;
  saveProduct: (p: ProductInputDTO) => Promise<ProductEntity>;
  deleteProduct: (id: Id) => Promise<void>;
  restoreProduct: (id: Id) => Promise<void>;
  calculateBalance: () => Promise<void>;
  calculateAllBalances: () => Promise<void>;
  savePrice: (price: PriceDTO) => Promise<PriceEntity>;
  loadPrices: (productId: Id) => Promise<void>;
  deletePrice: (price: PriceEntity) => Promise<void>;
  setProduct: (p: ProductEntity) => void;
  /** Restores the deleted product that holds the bar code or article. */
  restoreDeleted: (field: 'bar_code' | 'article', value: string) => Promise<'restored' | 'not_found'>;
}

/** Runs after a saved price; the EV area installs the connector price sync here. */
let afterPriceSaved: () => Promise<unknown> = () => Promise.resolve();
export function setAfterPriceSaved(f: () => Promise<unknown>): void {
  afterPriceSaved = f;
}

export const useProductStore = create<ProductState>()((set, get) => {
  const run = actionRunner(set);
  const updatePrices = (productId: Id, change: (prices: PriceEntity[]) => PriceEntity[]) =>
    set((s) => ({
      products: s.products.map((p) => (p.id === productId ? withPrices(p, change(p.prices ?? [])) : p)),
    }));
  return {
    products: [],
    loading: false,
    error: null,
    loadProducts: () =>
      run(async () => {
        set({ products: (await productApi.getProducts()) ?? [] });
      }),
    saveProduct: (p) =>
      run(async () => {
        const saved = await productApi.saveProduct(p);
        set((s) => ({ products: upsertById(s.products, saved) }));
        return saved;
      }),
    deleteProduct: (id) =>
      run(async () => {
        await productApi.deleteProduct(id);
        set((s) => ({ products: s.products.filter((p) => p.id !== id) }));
      }),
    restoreProduct: (id) =>
      run(async () => {
        const p = await productApi.restoreProduct(id);
        set((s) => ({ products: upsertById(s.products, p) }));
      }),
    calculateBalance: async () => {
      await run(() => productApi.calculateBalance());
      await get().loadProducts();
    },
    calculateAllBalances: async () => {
      await run(() => productApi.calculateAllBalances());
      await get().loadProducts();
    },
    savePrice: (price) =>
      run(async () => {
        const saved = await productApi.savePrice(price);
        updatePrices(saved.product_id, (prices) => upsertById(prices, saved));
        void afterPriceSaved().catch(() => undefined);
        return saved;
      }),
    loadPrices: (productId) =>
      run(async () => {
        const prices = (await productApi.getPrices(productId)) ?? [];
        updatePrices(productId, () => prices);
      }),
    deletePrice: (price) =>
      run(async () => {
        await productApi.deletePrice(price);
        updatePrices(price.product_id, (prices) => prices.filter((p) => p.id !== price.id));
      }),
    setProduct: (p) => set((s) => ({ products: upsertById(s.products, p) })),
    restoreDeleted: async (field, value) => {
      const found = findDeletedProduct((await run(() => productApi.getAllProducts())) ?? [], field, value);
      if (!found?.id) return 'not_found';
      await get().restoreProduct(found.id);
      return 'restored';
    },
  };
});
