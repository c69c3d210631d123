import { describe, expect, it } from 'vitest';
import { currentPrices, useProductStore, type PriceLine } from '@/features/catalogue/productStore';
import { upsertById } from '@/stores/listStore';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope } from '@/test/fakeTransport';

describe('product prices', () => {
  const now = new Date('2024-05-01T12:00:00Z');
  it('takes the latest started price of each type', () => {
    const prices: PriceLine[] = [
      { price_type: 'Sale', value: '100', start_time: '2024-01-01T00:00:00Z' },
      { price_type: 'Sale', value: '120', start_time: '2024-04-01T00:00:00Z' },
      { price_type: 'Sale', value: '999', start_time: '2024-06-01T00:00:00Z' },
      { price_type: 'Income', value: 80, start_time: '2024-02-01T00:00:00Z' },
    ];
    expect(currentPrices(prices, now)).toEqual({ sale_price: 120, income_price: 80, outcome_price: 0 });
  });

  it('savePrice recomputes the product and upsert replaces by id', async () => {
    setTransport(
      new FakeTransport()
        .answer('get_products', envelope([{ id: '7', name: 'AI-92', prices: [] }]))
        .answer('save_price', envelope({ id: '1', product_id: '7', price_type: 'Sale', value: 1250.5, start_time: '2020-01-01T00:00:00Z' })),
    );
    await useProductStore.getState().loadProducts();
    await useProductStore.getState().savePrice({ product_id: '7', price_type: 'Sale', value: 1250.5, start_time: '2020-01-01T00:00:00Z' });
    expect(useProductStore.getState().products[0]).toMatchObject({ sale_price: 1250.5 });
    expect(upsertById([{ id: 1, v: 1 }, { id: 2, v: 2 }], { id: 2, v: 3 })).toEqual([{ id: 1, v: 1 }, { id: 2, v: 3 }]);
    expect(upsertById([{ id: 1 }], { id: null })).toEqual([{ id: 1 }, { id: null }]);
  });
});
