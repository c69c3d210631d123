import { beforeEach, describe, expect, it } from 'vitest';
import { migrateSettings, useSettingsStore, SETTINGS_STORAGE_KEY } from '@/stores/settingsStore';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { nextQuery } from '@/stores/pagedStore';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok } from '@/test/fakeTransport';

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

  it("the exit ends the screens' own login and leaves the till's link to the service", async () => {
    const t = new FakeTransport()
      .answer('csms_login', ok({ success: true, token: 'secret-jwt', user: { username: 'ev' } }))
      .answer('csms_connect_with_jwt', ok({ connected: true }))
      .answer('csms_logout', ok({ connected: true, charge_points_online: 2 }));
    setTransport(t);
    await useCsmsModeStore.getState().login('https://csms.example', 'ev', 'pw');
    await useCsmsModeStore.getState().exit();
    expect(t.calls.map((c) => c.cmd)).toEqual(['csms_login', 'csms_connect_with_jwt', 'csms_logout']);
    expect(useCsmsModeStore.getState()).toMatchObject({ isActive: false, token: null, user: null });
  });

  it('a refused login keeps the error and stays inactive', async () => {
    setTransport(new FakeTransport().answer('csms_login', ok({ success: false })));
    const answer = await useCsmsModeStore.getState().login('u', 'x', 'y');
    expect(answer.success).toBe(false);
    expect(useCsmsModeStore.getState()).toMatchObject({ isActive: false, error: 'csms.auth_error' });
  });
});

describe('list helpers', () => {
  it('new filters go back to the first page', () => {
    const q = { first: 50, rows: 25, page: 3, sortField: 'Name', sortOrder: 'Asc' as const, filters: {} };
    expect(nextQuery(q, { filters: { name: 'a' } })).toMatchObject({ first: 0, page: 1, filters: { name: 'a' } });
    expect(nextQuery(q, { sortField: 'Id' })).toMatchObject({ first: 50, page: 3, sortField: 'Id' });
  });
});
