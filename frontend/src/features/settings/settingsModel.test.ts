import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RoleType } from '@/api/records';
import type { MonitorColumn } from '@/features/dispensers/monitorModel';
import { readTransparency, TRANSPARENCY_KEY, writeTransparency } from '@/shell/theme';
import {
  claimErrorText,
  columnRows,
  configWithForm,
  deviceForm,
  deviceFormDirty,
  modeDestination,
  moveColumn,
  pickTab,
  portalCompanyUrl,
  printerOptions,
  receiptPaperWidth,
  receiptPrinterName,
  toggleColumn,
  visibleTabs,
} from '@/features/settings/settingsModel';

describe('which settings tab shows', () => {
  // The screen's tab table, as far as visibility goes.
  const TABS = [
    { id: 'general', managersOnly: false },
    { id: 'printing', managersOnly: false },
    { id: 'monitoring', managersOnly: false },
    { id: 'device', managersOnly: true },
    { id: 'sync', managersOnly: true },
    { id: 'integration', managersOnly: true },
  ];
  const ids = (roles: RoleType[] | undefined) => visibleTabs(TABS, roles).map((t) => t.id);

  it.each([
    ['an administrator', ['Administrator'], ['general', 'printing', 'monitoring', 'device', 'sync', 'integration']],
    ['a manager', ['Manager'], ['general', 'printing', 'monitoring', 'device', 'sync', 'integration']],
    ['a seller', ['Seller'], ['general', 'printing', 'monitoring']],
    ['nobody logged in', undefined, ['general', 'printing', 'monitoring']],
  ] as [string, RoleType[] | undefined, string[]][])('%s sees %j', (_who, roles, shown) => expect(ids(roles)).toEqual(shown));

  it.each([
    [['Administrator'], 'sync', 'sync'],
    [['Administrator'], null, 'general'],
    [['Administrator'], 'bogus', 'general'],
    [['Seller'], 'sync', 'general'],
    [['Seller'], 'monitoring', 'monitoring'],
  ] as [RoleType[], string | null, string][])('roles %j with ?tab=%s show %s', (roles, query, shown) => expect(pickTab(ids(roles), query)).toBe(shown));
});

describe('local preferences', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['abc', 42],
    [95, 80],
    [-5, 0],
    [33.4, 33],
    [Number.NaN, 42],
  ])('transparency %j is kept and applied as %d', (raw, kept) => {
    expect(writeTransparency(raw)).toBe(kept);
    expect(localStorage.getItem(TRANSPARENCY_KEY)).toBe(String(kept));
    expect(document.documentElement.style.getPropertyValue('--kv-transparency')).toBe(`${kept}%`);
    expect(readTransparency()).toBe(kept);
  });

  it('a storage that refuses the write still applies the transparency', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(writeTransparency(17)).toBe(17);
    expect(document.documentElement.style.getPropertyValue('--kv-transparency')).toBe('17%');
  });

  it.each([
    ['warehouse', '/settings/', '/warehouse/'],
    ['warehouse', '/warehouse/', null],
    ['fuel', '/settings/', null],
    ['fuel', '/warehouse/', '/'],
    ['fuel', '/warehouse', '/'],
    ['csms', '/settings/', null],
  ] as const)('mode %s chosen on %s leads to %s', (mode, from, to) => expect(modeDestination(mode, from, '/warehouse/', '/')).toBe(to));

  it.each([
    ['the order printer first', { orderPrinterName: 'Kitchen', printerName: 'Old' }, 'Kitchen'],
    ['an older store: the general printer', { orderPrinterName: '', printerName: 'Old' }, 'Old'],
    ['none', { orderPrinterName: '' }, ''],
  ])('receipt printer: %s', (_n, data, name) => expect(receiptPrinterName(data)).toBe(name));

  it.each([
    [{ orderPrinterWidth: '58mm', printerWidth: '80mm' }, '58mm'],
    [{ orderPrinterWidth: '', printerWidth: '58mm' }, '58mm'],
    [{ orderPrinterWidth: '', printerWidth: '' }, '80mm'],
  ])('receipt paper of %j is %s', (data, width) => expect(receiptPaperWidth(data)).toBe(width));

  it.each([
    ['a stored printer that is gone comes first', ['A', 'B'], 'Gone', ['Gone', 'A', 'B']],
    ['a listed printer stays in place', ['A', 'B'], 'B', ['A', 'B']],
    ['an empty list keeps the stored one', [], 'Gone', ['Gone']],
    ['nothing stored', ['A'], '', ['A']],
  ])('printer options: %s', (_n, names, current, options) => expect(printerOptions(names, current)).toEqual(options));
});

describe('the monitor column editor', () => {
  const cols = (...k: MonitorColumn[]) => k;

  it('lists the visible columns in order, then the hidden ones in the canonical order', () => {
    expect(columnRows(cols('volume', 'name')).map((r) => `${r.key}${r.visible ? '+' : '-'}`)).toEqual([
      'volume+', 'name+', 'status-', 'product-', 'price-', 'preset-', 'amount-', 'discount-', 'progress-',
    ]);
  });

  it.each([
    ['switching on appends', cols('name', 'volume'), 'price', cols('name', 'volume', 'price')],
    ['switching off removes', cols('name', 'price', 'volume'), 'price', cols('name', 'volume')],
    ['the last column stays', cols('volume'), 'volume', cols('volume')],
  ] as const)('%s', (_n, visible, key, next) => expect(toggleColumn(visible, key)).toEqual(next));

  it('switching price off and on moves it to the end', () => {
    const start = cols('name', 'price', 'volume');
    expect(toggleColumn(toggleColumn(start, 'price'), 'price')).toEqual(cols('name', 'volume', 'price'));
  });

  it.each([
    ['a drop further down', 0, 2, cols('product', 'volume', 'name', 'amount')],
    ['a drop further up', 3, 0, cols('amount', 'name', 'product', 'volume')],
    ['left swaps with the one before', 2, 1, cols('name', 'volume', 'product', 'amount')],
    ['a drop on itself', 1, 1, cols('name', 'product', 'volume', 'amount')],
    ['a place outside the list', 1, 7, cols('name', 'product', 'volume', 'amount')],
  ])('moving: %s', (_n, from, to, next) => expect(moveColumn(cols('name', 'product', 'volume', 'amount'), from, to)).toEqual(next));
});

describe('the device form', () => {
  const stored = {
    id: 'c1',
    company_name: 'Acme',
    receipt_template_80mm: '{{company_name}}',
    receipt_template_58mm: null,
    income_backdate_allowed: true,
    income_backdate_max_days: 5,
    device_token: '***',
  };

  it('fills every field, "" for a missing or null one', () => {
    const form = deviceForm(stored);
    expect(form.company_name).toBe('Acme');
    expect(form.receipt_template_58mm).toBe('');
    expect(Object.keys(form)).toHaveLength(13);
    expect(deviceForm(null).base_url).toBe('');
  });

  it('is dirty only while a field differs from the stored record', () => {
    const form = deviceForm(stored);
    expect(deviceFormDirty(form, stored)).toBe(false);
    expect(deviceFormDirty({ ...form, receipt_footer: 'Спасибо' }, stored)).toBe(true);
    expect(deviceFormDirty({ ...form, receipt_template_58mm: '' }, stored)).toBe(false);
  });

  it('saves the stored record with the form, a cleared field as null and the rest as stored', () => {
    const saved = configWithForm(stored, { ...deviceForm(stored), company_name: '', receipt_footer: 'Спасибо' });
    expect(saved).toMatchObject({
      id: 'c1',
      company_name: null,
      receipt_footer: 'Спасибо',
      receipt_template_80mm: '{{company_name}}',
      receipt_template_58mm: null,
      income_backdate_allowed: true,
      income_backdate_max_days: 5,
      device_token: '***',
    });
  });

  it.each([
    ['https://portal.example/api/v1/', 'co-1', 'https://portal.example/companies/co-1'],
    ['https://portal.example/api/v1', 'co-1', 'https://portal.example/companies/co-1'],
    ['https://portal.example/', 'co 2', 'https://portal.example/companies/co%202'],
    ['', 'co-1', null],
    ['https://portal.example/api/v1/', null, null],
  ])('the portal page of %s and %s is %s', (base, company, url) => expect(portalCompanyUrl(base, company)).toBe(url));
});

describe('claim errors', () => {
  it.each([
    [{ kind: 'network', consecutive: 3 }, 'Нет связи с сервером (попыток: 3)'],
    [{ kind: 'server', consecutive: 2, status: 503, message: 'down' }, 'Ошибка сервера 503: down (попыток: 2)'],
    [{ kind: 'server', consecutive: 1 }, 'Ошибка сервера :  (попыток: 1)'],
  ])('%j reads %s', (e, text) => expect(claimErrorText(e)).toBe(text));
});
