import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ProductEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { newDiscountForm, type DiscountForm } from '@/features/discounts/discountModel';
import { useDiscountExample } from '@/features/discounts/useDiscountExample';
import { FakeTransport, envelope, failure } from '@/test/fakeTransport';

const product = (id: string, sale_price: number) => ({ id, name: id, sale_price, group: null }) as unknown as ProductEntity;
const products = [product('a92', 60), product('a95', 65)];
const form = (patch: Partial<DiscountForm>): DiscountForm => ({ ...newDiscountForm(), name: 'x', value: 5, channels: ['Sale'], ...patch });
const breakdown = (total: string) => ({ base: '600', discount: '30', total });

describe('the worked example of a discount rule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  async function settle() {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
  }

  it('asks the core once the changes stop, and shows only the answer for the latest rule', async () => {
    const t = new FakeTransport().answer('preview_discount', (args) =>
      envelope(breakdown((args?.params as { product_id: string }).product_id === 'a95' ? '620' : '570')),
    );
    setTransport(t);
    const { result, rerender } = renderHook(({ f }) => useDiscountExample(f, products), { initialProps: { f: form({ productIds: ['a92'] }) } });
    rerender({ f: form({ productIds: ['a95'] }) });
    await settle();
    expect(t.commands()).toEqual(['preview_discount']);
    expect(result.current?.product.id).toBe('a95');
    expect(result.current?.result.total).toBe('620');
  });

  it.each<[string, DiscountForm, boolean]>([
    ['no product chosen', form({}), false],
    ['no channel', form({ productIds: ['a92'], channels: [] }), false],
    ['a zero size', form({ productIds: ['a92'], value: 0 }), false],
    ['a refused rule', form({ productIds: ['a92'] }), true],
  ])('%s shows no example', async (_name, f, asks) => {
    const t = new FakeTransport().answer('preview_discount', failure({ message: 'validation_error.discount' }));
    setTransport(t);
    const { result } = renderHook(() => useDiscountExample(f, products));
    await settle();
    expect(t.commands()).toEqual(asks ? ['preview_discount'] : []);
    expect(result.current).toBeNull();
  });
});
