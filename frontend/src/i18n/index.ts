// The translation instance: Russian by default, else the stored language. The entry module
// holds only the start texts of both languages (the login and error pages); the whole catalogue
// comes with the first lazily loaded screen (loadScreenTexts), Uzbek's also on a switch to it.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { addLocale, locale as kitLocale, localeOptions } from 'primereact/api';
import { ru as ruStart, uz as uzStart } from '@/i18n/start';

export type Language = 'ru' | 'uz';
export const LANGUAGES: { value: Language; label: string }[] = [
  { value: 'ru', label: 'Русский' },
  { value: 'uz', label: "O'zbekcha" },
];

/** `state.data.lang` of "settings-storage", else "ru". */
export function storedLanguage(storage: Storage = window.localStorage): Language {
  try {
    const raw = storage.getItem('settings-storage');
    const lang = raw ? (JSON.parse(raw) as { state?: { data?: { lang?: unknown } } }).state?.data?.lang : undefined;
    return lang === 'uz' ? 'uz' : 'ru';
  } catch {
    return 'ru';
  }
}

/** Loads a catalogue module once (again after a failure) and adds it to the language's texts. */
function bundleLoader(lang: Language, load: () => Promise<{ default: object }>): () => Promise<void> {
  let loading: Promise<void> | null = null;
  return () => {
    if (!loading) {
      loading = load()
        .then((module) => {
          i18n.addResourceBundle(lang, 'translation', module.default, true, true);
        })
        .catch((e: unknown) => {
          loading = null;
          throw e;
        });
    }
    return loading;
  };
}

const loadRussian = bundleLoader('ru', () => import('@/i18n/ru'));
const loadUzbekBundle = bundleLoader('uz', () => import('@/i18n/uz'));

/** The whole catalogue of the current language and the Russian one (the fallback): every screen
 *  but the login and error pages waits for it before it renders, so no screen shows a bare key. */
export function loadScreenTexts(): Promise<void> {
  if (i18n.language !== 'uz') return loadRussian();
  return Promise.all([loadRussian(), loadUzbekBundle()]).then(() => undefined);
}

let switching: Promise<unknown> = Promise.resolve();

/** Loads the language's catalogue when needed, then makes it current; switches run in order. */
export function loadAndSwitch(lang: Language): Promise<void> {
  const step = switching.then(async () => {
    if (lang === 'uz') await loadUzbekBundle();
    await i18n.changeLanguage(lang);
  });
  switching = step.catch(() => undefined);
  return step;
}

/** The document's language follows the interface's (screen readers, hyphenation, fonts). */
function markDocument(lang: string): void {
  const l = lang === 'uz' ? 'uz' : 'ru';
  if (typeof document !== 'undefined') document.documentElement.lang = l;
  // The component kit's own screen-reader labels (dialog and toast close buttons).
  const kitAria = (localeOptions('en') as { aria?: Record<string, string> }).aria ?? {};
  addLocale(l, { aria: { ...kitAria, close: i18n.t('common.close', { lng: l }) } });
  kitLocale(l);
}

/** Starts the catalogue before the first render. */
export function initI18n(initial: Language = storedLanguage()): typeof i18n {
  if (!i18n.isInitialized) {
    void i18n.use(initReactI18next).init({
      // The login paints in the stored language at once, from the start texts.
      lng: initial,
      fallbackLng: 'ru',
      supportedLngs: ['ru', 'uz'],
      ns: ['translation'],
      defaultNS: 'translation',
      // One namespace: a ":" in a text never names one (the core's messages carry colons).
      nsSeparator: false,
      // Copies: the whole catalogues are later merged into these objects in place.
      resources: { ru: { translation: structuredClone(ruStart) }, uz: { translation: structuredClone(uzStart) } },
      interpolation: { escapeValue: false },
      returnNull: false,
      initImmediate: false,
    });
    markDocument(i18n.language);
    i18n.on('languageChanged', markDocument);
  }
  if (initial === 'uz') {
    loadAndSwitch('uz').catch((e: unknown) => console.error('Failed to load language:', e));
  }
  return i18n;
}

/** A catalogue key: up to four names joined by "." (letters, digits, "_"). */
const KEY_SHAPE = /^[\p{L}\p{N}_]+(\.[\p{L}\p{N}_]+){0,3}$/u;

/** The shared translate function for code outside screens. A catalogue key gives its text;
 *  any other text (the core's codes and messages, with their ":" and ".") is looked up whole
 *  and, not being a key, shown as it is, never split, nested or interpolated. */
export function translate(key: string, options?: Record<string, unknown> | string): string {
  const opts: Record<string, unknown> = typeof options === 'string' ? { defaultValue: options } : { ...(options ?? {}) };
  const fallback = typeof opts.defaultValue === 'string' ? opts.defaultValue : key;
  if (!KEY_SHAPE.test(key)) {
    return String(i18n.t(key, { ...opts, keySeparator: false, nsSeparator: false, skipInterpolation: true, defaultValue: fallback }));
  }
  // A group is no text: a key naming one shows as itself.
  const value: unknown = i18n.t(key, { ...opts, returnObjects: true });
  return typeof value === 'string' ? value : fallback;
}

export function currentLanguage(): Language {
  return i18n.language === 'uz' ? 'uz' : 'ru';
}

export default i18n;
