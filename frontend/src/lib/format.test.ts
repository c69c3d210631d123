import { afterEach, describe, expect, it } from 'vitest';
import i18n, { loadAndSwitch, storedLanguage, translate } from '@/i18n';
import {
  formatDate, formatDateTime, formatDuration, formatEnergy, formatFixed, formatMoney, formatMoneyIn, formatMoneyWithUnit, formatNumber,
  formatPeriod, formatSeconds, formatShortBig, formatShortDateTime, formatTime, shortId, shownValue,
} from '@/lib/format';
import { escapeHtml, sanitizeHtml } from '@/lib/html';
import { isOpenableUrl } from '@/lib/opener';

afterEach(async () => {
  await loadAndSwitch('ru');
});

describe('catalogue lookups', () => {
  it.each([
    ['ru', 1, '1 станция'],
    ['ru', 3, '3 станции'],
    ['ru', 5, '5 станций'],
    ['uz', 1, '1 ta stansiya'],
    ['uz', 3, '3 ta stansiya'],
    ['uz', 5, '5 ta stansiya'],
  ] as const)('plural of stations in %s for %d', async (lang, count, text) => {
    await loadAndSwitch(lang);
    expect(translate('csms.of_stations_count', { count })).toBe(text);
  });

  it('falls back to Russian in Uzbek, shows the key for unknown keys and core codes unchanged', async () => {
    await loadAndSwitch('uz');
    expect(translate('title.error')).toBe('Xato');
    expect(translate('sync.age_minutes_many')).toBe('{{count}} минут назад');
    expect(translate('not_logged_in')).toBe('not_logged_in');
    await loadAndSwitch('ru');
    expect(translate('currency.usd')).toBe('currency.usd');
    expect(translate('no.such.key', 'Запасной текст')).toBe('Запасной текст');
  });

  it('inserts placeholder values as text, never as markup', () => {
    expect(translate('menu.nav.version', { version: '<b>0.5.6</b>' })).toBe('Версия: <b>0.5.6</b>');
  });

  it.each([
    [null, 'ru'],
    ['not json', 'ru'],
    [JSON.stringify({ state: { data: { lang: 'uz' } }, version: 3 }), 'uz'],
    [JSON.stringify({ state: {} }), 'ru'],
  ])('stored settings %j start in %s', (raw, lang) => {
    const storage = new Map<string, string>();
    if (raw !== null) storage.set('settings-storage', raw);
    expect(storedLanguage({ getItem: (k: string) => storage.get(k) ?? null } as Storage)).toBe(lang);
  });

  it('loads the Uzbek catalogue once', async () => {
    await loadAndSwitch('uz');
    await loadAndSwitch('ru');
    await loadAndSwitch('uz');
    expect(i18n.hasResourceBundle('uz', 'translation')).toBe(true);
    expect(i18n.language).toBe('uz');
  });
});

describe('formatters', () => {
  it.each([
    ['2024-01-01T10:00:00Z', '2024-01-01T10:45:30Z', '45 мин'],
    ['2024-01-01T10:00:00Z', '2024-01-01T12:05:00Z', '2 ч 5 мин'],
    ['2024-01-01T10:00:00Z', null, '—'],
    ['2024-01-01T10:00:00Z', '2024-01-01T09:00:00Z', '—'],
  ])('duration from %s to %s is %j', (a, b, text) => expect(formatDuration(a, b)).toBe(text));

  it.each([
    [45, '45 с'],
    [185, '3 м 5 с'],
    [7800, '2 ч 10 м'],
  ])('%d seconds show as %j', (s, text) => expect(formatSeconds(s)).toBe(text));

  const NB = '\u00a0';
  it.each([
    [304570, {}, `304${NB}570`],
    [-1234567.891, { maxFraction: 2 }, `-1${NB}234${NB}567,89`],
    [1.005, { maxFraction: 2 }, '1,01'],
    [12.5, { minFraction: 2 }, '12,50'],
    [12.5, {}, '13'],
    [-0.0001, { maxFraction: 2 }, '0'],
    ['7500', {}, `7${NB}500`],
    ['abc', {}, '0'],
    [null, { minFraction: 1 }, '0,0'],
  ] as const)('%j with %j is %j', (value, options, text) => expect(formatNumber(value, options)).toBe(text));

  it('writes money, fixed figures and energy the same way in both languages, the unit in the language', async () => {
    for (const lang of ['ru', 'uz'] as const) {
      await loadAndSwitch(lang);
      expect(formatMoney(304570)).toBe(`304${NB}570`);
      expect(formatMoney(18517.5, 2)).toBe(`18${NB}517,5`);
      expect(formatFixed(5, 2)).toBe('5,00');
      expect(formatEnergy(12345)).toBe('12,3');
    }
    await loadAndSwitch('ru');
    expect(formatMoneyWithUnit(1500)).toBe(`1${NB}500 сум`);
    expect(formatMoneyIn(1025000, 'UZS')).toBe(`1${NB}025${NB}000 сум`);
    expect(formatMoneyIn(12.5, 'USD', 2)).toBe('12,5 USD');
    expect(formatShortBig(304570)).toBe('305 тыс');
    expect(formatShortBig(2_500_000)).toBe('2,5 млн');
    await loadAndSwitch('uz');
    expect(formatMoneyWithUnit(1500)).toBe(`1${NB}500 so'm`);
    expect(formatShortBig(4000)).toBe('4 ming');
    expect(formatEnergy(null)).toBe('—');
    expect(shortId('0123456789abcdef')).toBe('#89abcdef');
  });

  it('writes dates in the form of the interface language, never the browser\'s, and keeps unreadable values', async () => {
    const at = new Date(2026, 11, 28, 6, 34, 7);
    expect(formatDateTime(at)).toBe('28.12.2026 06:34');
    expect(formatDate(at)).toBe('28.12.2026');
    expect(formatShortDateTime(at)).toBe('28.12 06:34:07');
    expect(formatTime(at, true)).toBe('06:34:07');
    await loadAndSwitch('uz');
    expect(formatDateTime(at)).toBe('28/12/2026 06:34');
    expect(formatDateTime('yesterday')).toBe('yesterday');
    expect(formatDateTime(null)).toBe('—');
  });

  it.each([
    ['ru', '2026-12-21', '21.12.2026'],
    ['uz', '2026-12-21', '21/12/2026'],
    ['ru', '2026-06', '06.2026'],
    ['ru', '2026-12-21T06:00:00', '21.12.2026 06:00'],
    ['ru', '2026-12-21 06:00:00', '21.12.2026 06:00'],
    ['ru', 'W51', 'W51'],
    ['ru', '', '—'],
  ] as const)('a service period in %s: %j as %j', async (language, period, text) => {
    await loadAndSwitch(language);
    expect(formatPeriod(period)).toBe(text);
  });

  it.each([
    [304570.5, 'currency', `304${NB}570,5`],
    [3, 'integer', '3'],
    [12, 'percent', '12%'],
    [1.23456, 'number', '1,235'],
    ['x', 'currency', null],
    [null, 'currency', null],
    ['text', 'string', null],
  ] as const)('a document cell %j of kind %s shows as %j', (value, kind, text) => expect(shownValue(value, kind)).toBe(text));
});

describe('safe forms', () => {
  it('escapes texts and sanitises markup', () => {
    expect(escapeHtml(`<img src=x onerror="a">&'`)).toBe('&lt;img src=x onerror=&quot;a&quot;&gt;&amp;&#39;');
    const clean = sanitizeHtml('<p onclick="x()">Hi<script>alert(1)</script><iframe src="e"></iframe></p>');
    expect(clean).toBe('<p>Hi</p>');
  });

  it.each([
    ['https://example.com/a', true],
    ['http://example.com', true],
    ['mailto:a@b.c', true],
    ['tel:+998901234567', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['ftp://x', false],
  ])('%s may be opened: %s', (url, allowed) => expect(isOpenableUrl(url)).toBe(allowed));
});
