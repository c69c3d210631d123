// The translation instance: Russian bundled and current by default, Uzbek loaded on first need.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import ru from '@/i18n/ru';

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

let uzLoading: Promise<void> | null = null;

function loadUzbek(): Promise<void> {
  if (i18n.hasResourceBundle('uz', 'translation')) return Promise.resolve();
  if (!uzLoading) {
    uzLoading = import('@/i18n/uz')
      .then((module) => {
        i18n.addResourceBundle('uz', 'translation', module.default, true, true);
      })
      .catch((e: unknown) => {
        uzLoading = null;
        throw e;
      });
  }
  return uzLoading;
}

let switching: Promise<unknown> = Promise.resolve();

/** Loads the language's catalogue when needed, then makes it current; switches run in order. */
export function loadAndSwitch(lang: Language): Promise<void> {
  const step = switching.then(async () => {
    if (lang === 'uz') await loadUzbek();
    await i18n.changeLanguage(lang);
  });
  switching = step.catch(() => undefined);
  return step;
}

/** Starts the catalogue before the first render. */
export function initI18n(initial: Language = storedLanguage()): typeof i18n {
  if (!i18n.isInitialized) {
    void i18n.use(initReactI18next).init({
      lng: 'ru',
      fallbackLng: 'ru',
      supportedLngs: ['ru', 'uz'],
      ns: ['translation'],
      defaultNS: 'translation',
      resources: { ru: { translation: ru } },
      interpolation: { escapeValue: false },
      returnNull: false,
      initImmediate: false,
    });
  }
  if (initial === 'uz') {
    loadAndSwitch('uz').catch((e: unknown) => console.error('Failed to load language:', e));
  }
  return i18n;
}

/** The shared translate function for code outside screens. */
export function translate(key: string, options?: Record<string, unknown> | string): string {
  if (typeof options === 'string') return i18n.t(key, { defaultValue: options });
  return i18n.t(key, options ?? {});
}

export function currentLanguage(): Language {
  return i18n.language === 'uz' ? 'uz' : 'ru';
}

export default i18n;
