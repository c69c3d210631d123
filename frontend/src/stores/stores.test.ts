import { beforeEach, describe, expect, it } from 'vitest';
import { migrateSettings, useSettingsStore, SETTINGS_STORAGE_KEY } from '@/stores/settingsStore';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { currentPrices, useProductStore, type PriceLine } from '@/stores/productStore';
import { upsertById } from '@/stores/listStore';
import { nextQuery } from '@/stores/pagedStore';
import { pageCards, type CardRow } from '@/stores/cardPaging';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';

describe('settings migration', () => {
  it.each([
    [
      'v2 without order width takes the printer width',
      2,
      { data: { printerWidth: '58mm' } },
      { data: { printerWidth: '58mm', orderPrinterWidth: '58mm', labelPrinterWidth: '58mm' } },
    ],
    [
      'v2 without any width takes the defaults',
      2,
      { data: {} },
      { data: { orderPrinterWidth: '80mm', labelPrinterWidth: '58mm', printerWidth: '80mm' } },
    ],
    [
      'v2 keeps stored widths',
      2,
      { data: { printerWidth: '80mm', orderPrinterWidth: '58mm', labelPrinterWidth: '40mm' } },
      { data: { printerWidth: '80mm', orderPrinterWidth: '58mm', labelPrinterWidth: '40mm' } },
    ],
    ['v1 takes the old printer name and stops', 1, { data: { printerName: 'EPSON' } }, { data: { printerName: 'EPSON', orderPrinterName: 'EPSON' } }],
    ['v1 without names gives an empty name', 1, { data: {} }, { data: { orderPrinterName: '' } }],
  ])('%s', (_name, version, stored, expected) => {
    expect(migrateSettings(stored, version)).toEqual(expected);
  });

  it('leaves a stored value that is not an object unchanged', () => {
    expect(migrateSettings('garbage', 2)).toBe('garbage');
    expect(migrateSettings(null, 1)).toBeNull();
  });

  it('rehydrates a version-2 record from local storage as version 3', async () => {
    localStorage.setItem(
      SETTINGS_STORAGE_KEY,
      JSON.stringify({ state: { data: { lang: 'uz', printerWidth: '58mm' }, isInitialized: true }, version: 2 }),
    );
    await useSettingsStore.persist.rehydrate();
    const s = useSettingsStore.getState();
    expect(s.data.orderPrinterWidth).toBe('58mm');
    expect(s.data.labelPrinterWidth).toBe('58mm');
    expect(s.data.lang).toBe('uz');
    expect(s.data.appMode).toBe('fuel');
    expect(s.isInitialized).toBe(true);
    const written = JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY) ?? '{}') as { version: number; state: object };
    expect(written.version).toBe(3);
    expect(Object.keys(written.state).sort()).toEqual(['data', 'isInitialized']);
  });

  it('setters fill the linked printer fields', () => {
    const s = useSettingsStore.getState();
    s.setSettings({ ...s.data, orderPrinterWidth: '', labelPrinterWidth: '' });
    useSettingsStore.getState().setPrinterWidth('58mm');
    expect(useSettingsStore.getState().data).toMatchObject({ printerWidth: '58mm', orderPrinterWidth: '58mm', labelPrinterWidth: '58mm' });
    useSettingsStore.getState().setOrderPrinterWidth('80mm');
    expect(useSettingsStore.getState().data).toMatchObject({ printerWidth: '80mm', orderPrinterWidth: '80mm' });
    useSettingsStore.getState().setPrinterName('XP-80');
    expect(useSettingsStore.getState().data).toMatchObject({ printerName: 'XP-80', orderPrinterName: 'XP-80' });
  });
});

describe('charging-service session', () => {
  beforeEach(() => {
    localStorage.clear();
    useCsmsModeStore.getState().clear();
  });

  it('keeps the token out of local storage', async () => {
    const t = new FakeTransport()
      .answer('csms_login', ok({ success: true, token: 'secret-jwt', user: { username: 'ev' } }))
      .answer('csms_connect_with_jwt', ok({ connected: true }));
    setTransport(t);
    await useCsmsModeStore.getState().login('https://csms.example', 'ev', 'pw');
    expect(useCsmsModeStore.getState()).toMatchObject({ isActive: true, token: 'secret-jwt', connected: true });
    const stored = localStorage.getItem('csms-mode-storage') ?? '';
    expect(stored).not.toContain('secret-jwt');
    expect((JSON.parse(stored) as { version: number }).version).toBe(0);
    expect(t.calls[1]).toEqual({ cmd: 'csms_connect_with_jwt', args: { csmsUrl: 'https://csms.example', jwtToken: 'secret-jwt' } });
  });

  it('a refused login keeps the error and stays inactive', async () => {
    setTransport(new FakeTransport().answer('csms_login', ok({ success: false })));
    const answer = await useCsmsModeStore.getState().login('u', 'x', 'y');
    expect(answer.success).toBe(false);
    expect(useCsmsModeStore.getState()).toMatchObject({ isActive: false, error: 'csms.auth_error' });
  });
});

describe('product prices and list helpers', () => {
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

  it('new filters go back to the first page', () => {
    const q = { first: 50, rows: 25, page: 3, sortField: 'Name', sortOrder: 'Asc' as const, filters: {} };
    expect(nextQuery(q, { filters: { name: 'a' } })).toMatchObject({ first: 0, page: 1, filters: { name: 'a' } });
    expect(nextQuery(q, { sortField: 'Id' })).toMatchObject({ first: 50, page: 3, sortField: 'Id' });
  });

  it('pages cards locally: search in the client short name, clamped page', () => {
    const cards: CardRow[] = Array.from({ length: 12 }, (_, i) => ({
      id: i,
      name: `card ${String(i).padStart(2, '0')}`,
      client: { name: 'Fleet', short_name: 'XAB Ltd' },
    }));
    cards.push({ id: 99, name: 'other', client: { name: 'Other', short_name: 'O' } });
    const page = pageCards(cards, { search: 'ab', page: 3 });
    expect(page).toMatchObject({ page: 2, pageCount: 2, count: 12 });
    expect(page.items.map((c) => c.id)).toEqual([10, 11]);
    expect(pageCards([], {})).toMatchObject({ page: 1, pageCount: 1 });
  });
});
