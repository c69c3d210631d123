import { afterEach, describe, expect, it } from 'vitest';
import i18n, { loadAndSwitch, storedLanguage, translate } from '@/i18n';
import { formatDateTime, formatDuration, formatEnergy, formatMoneyWithUnit, formatSeconds, shortId } from '@/lib/format';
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

  it('shows money with the unit, energy in kWh and short ids', () => {
    expect(formatMoneyWithUnit(1500).endsWith(' сум')).toBe(true);
    expect(formatMoneyWithUnit(1500).replace(/\D/g, '')).toBe('1500');
    expect(formatEnergy(12345)).toBe('12.3');
    expect(formatEnergy(null)).toBe('—');
    expect(shortId('0123456789abcdef')).toBe('#89abcdef');
  });

  it('formats date-times by the current language and keeps unreadable values', async () => {
    const at = '2024-03-05T07:08:00';
    const ru = formatDateTime(at);
    expect(ru).toContain('05.03.2024');
    await loadAndSwitch('uz');
    expect(formatDateTime(at)).toBe(new Intl.DateTimeFormat('uz-UZ', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(new Date(at)));
    expect(formatDateTime('yesterday')).toBe('yesterday');
    expect(formatDateTime(null)).toBe('—');
  });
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
