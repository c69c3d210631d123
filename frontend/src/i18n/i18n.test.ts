import { afterEach, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import i18n, { loadAndSwitch, translate } from '@/i18n';
import ru from '@/i18n/ru';
import uz from '@/i18n/uz';
import { ru as ruStart, uz as uzStart } from '@/i18n/start';
import { keyPaths, missingKeys } from '@/i18n/keys';
import { setToastSink, showErrorToast, type ToastMessage } from '@/app/toast';

afterEach(async () => {
  setToastSink(null);
  await loadAndSwitch('ru');
});

/** The screens' and modules' sources (tests left out). */
function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe('the texts the code asks for', () => {
  it('every key written out in a t() call is in the Russian catalogue (a missing one shows its key)', () => {
    const have = new Set(keyPaths(ru));
    const pluralBases = new Set([...have].map((k) => k.replace(/_(zero|one|two|few|many|other)$/, '')));
    const missing: string[] = [];
    for (const file of sourceFiles('src')) {
      for (const m of readFileSync(file, 'utf8').matchAll(/\bt\(\s*'([a-z]\w*(?:\.\w+)+)'/g)) {
        if (!have.has(m[1]) && !pluralBases.has(m[1])) missing.push(`${file}: ${m[1]}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

describe('the start texts the login paints with', () => {
  /** The entry module's screens and what they show before any lazily loaded screen. */
  const ENTRY_FILES = ['src/shell/LoginPage.tsx', 'src/shell/ErrorPages.tsx', 'src/shell/loginSchema.ts', 'src/app/toast.ts'];

  it('hold every key the entry module asks for, so the login never shows a key', () => {
    expect(missingKeys(uzStart, 'uz', ruStart)).toEqual([]);
    expect(missingKeys(ruStart, 'ru', uzStart)).toEqual([]);
    const have = new Set(keyPaths(ruStart));
    const asked = ENTRY_FILES.flatMap((file) => {
      const text = readFileSync(file, 'utf8');
      const keys = [...text.matchAll(/\b(?:t|translate)\(\s*'([a-z]\w*(?:\.\w+)+)'/g)].map((m) => m[1]);
      // The form check's messages are shown as "error.<message>"; the show/hide label is chosen.
      const messages = [...text.matchAll(/\.(?:min|max)\(\d+, '(\w+)'\)/g)].map((m) => `error.${m[1]}`);
      const chosen = [...text.matchAll(/\? '([a-z]\w*\.\w+)' : '([a-z]\w*\.\w+)'/g)].flatMap((m) => [m[1], m[2]]);
      return [...keys, ...messages, ...chosen];
    });
    expect(asked).toEqual(expect.arrayContaining(['auth.sign_in', 'error.login_is_required', 'auth.show_password']));
    expect(asked.filter((k) => !have.has(k))).toEqual([]);
  });

  it.each([
    ['ru', ruStart, ru],
    ['uz', uzStart, uz],
  ] as const)('in %s are the whole catalogue\'s texts, so nothing changes when it arrives', (_lang, start, whole) => {
    const text = (tree: object, key: string): unknown =>
      key.split('.').reduce<unknown>((node, name) => (node as Record<string, unknown>)[name], tree);
    for (const key of keyPaths(start)) expect(text(whole, key), key).toBe(text(start, key));
  });
});

describe('both catalogues hold the same keys', () => {
  it('Uzbek lacks nothing that Russian has, and Russian nothing that Uzbek has', () => {
    expect(missingKeys(uz, 'uz', ru)).toEqual([]);
    expect(missingKeys(ru, 'ru', uz)).toEqual([]);
  });

  it('every text is a non-empty string in both', () => {
    for (const tree of [ru, uz] as Record<string, unknown>[]) {
      for (const key of keyPaths(tree as never)) {
        const text = key.split('.').reduce<unknown>((node, name) => (node as Record<string, unknown>)[name], tree);
        expect(typeof text === 'string' && text.trim() !== '', key).toBe(true);
      }
    }
  });

  it.each([
    ['a key only the other has', { a: { b: 'x' } }, 'uz', { a: { b: 'x', c: 'y' } }, ['a.c']],
    ['a whole group', { a: { b: 'x' } }, 'ru', { a: { b: 'x' }, g: { h: 'y', i: 'z' } }, ['g.h', 'g.i']],
    ['Russian forms of a plural the other has', { n_one: '1' }, 'ru', { n_one: '1', n_other: '2' }, ['n_few', 'n_many', 'n_other']],
    ['Uzbek needs only "_one" and "_other"', { n_one: '1', n_other: '2' }, 'uz', { n_one: '1', n_few: '3', n_many: '5', n_other: '2' }, []],
    ['a plural form missing in its own catalogue', { n_one: '1', n_few: '3', n_other: '2' }, 'ru', {}, ['n_many']],
    ['the Uzbek-only group and currency', {}, 'ru', { product_extended: { title: 't' }, currency: { usd: 'd' } }, []],
    ['nothing when both agree', { a: 'x', b: { c: 'y' } }, 'uz', { b: { c: 'z' }, a: 'w' }, []],
  ] as const)('finds %s', (_name, mine, lang, theirs, gaps) => {
    expect(missingKeys(mine, lang, theirs)).toEqual(gaps);
  });
});

const CORE_TEXTS = [
  'database_error.UNIQUE constraint failed: users.username',
  'sqlite:busy',
  'validation_error.amount: must be at least 0.5',
  'Ошибка базы данных: нет связи. Повторите.',
  'dispenser_error.timeout: port /dev/ttyUSB0',
  'error',
  'menu.main',
  'not_logged_in',
  'a {{value}} and $t(title.error)',
  'http://127.0.0.1:8080/api',
];

describe('texts from the core are shown whole', () => {
  it.each(['ru', 'uz'] as const)('in %s, translate leaves every core text as it is', async (lang) => {
    await loadAndSwitch(lang);
    for (const text of CORE_TEXTS) expect(translate(text)).toBe(text);
  });

  it('an error toast shows a catalogue key as its text and a core failure as a sentence', () => {
    const seen: ToastMessage[] = [];
    setToastSink((m) => seen.push(m));
    showErrorToast('database_error.UNIQUE constraint failed: users.username');
    showErrorToast('error.login_failed');
    showErrorToast('Смена уже открыта');
    expect(seen.map((m) => m.detail)).toEqual(['Значение поля «Логин» уже есть у другой записи', 'Ошибка входа', 'Смена уже открыта']);
  });

  it('screens translating such a text themselves see it whole too', () => {
    expect(i18n.t('sqlite:busy')).toBe('sqlite:busy');
    expect(i18n.t('title.error')).toBe('Ошибка');
  });

  it('a default text still stands in for a missing key or text', () => {
    expect(translate('no.such.key', 'Запасной')).toBe('Запасной');
    expect(translate('no such: text.', { defaultValue: 'Запасной' })).toBe('Запасной');
  });
});

describe('the document language', () => {
  it('follows the interface language', async () => {
    expect(document.documentElement.lang).toBe('ru');
    await loadAndSwitch('uz');
    expect(document.documentElement.lang).toBe('uz');
    await loadAndSwitch('ru');
    expect(document.documentElement.lang).toBe('ru');
  });
});
