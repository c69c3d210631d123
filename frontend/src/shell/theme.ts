// Theme and pane transparency of the window.
import type { Theme } from '@/stores/settingsStore';
import { plainText } from '@/lib/text';

export const THEME_KEY = 'korvane-drvt-theme';
export const TRANSPARENCY_KEY = 'drvt.transparency';

export function readTheme(): Theme {
  const t = localStorage.getItem(THEME_KEY);
  return t === 'light' || t === 'dark' || t === 'system' ? t : 'dark';
}

/** Stores the choice and marks the root "light" or "dark" ("system" resolved once, now). */
export function applyTheme(theme: Theme): void {
  localStorage.setItem(THEME_KEY, theme);
  const resolved =
    theme === 'system' ? (window.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light') : theme;
  const root = document.documentElement;
  root.classList.remove('light', 'dark');
  root.classList.add(resolved);
}

/** An integer percent from 0 to 80; 42 when unset or unreadable. */
export function clampTransparency(raw: unknown): number {
  const n = typeof raw === 'number' ? raw : Number.parseInt(plainText(raw), 10);
  if (!Number.isFinite(n)) return 42;
  return Math.min(80, Math.max(0, Math.round(n)));
}

export function readTransparency(): number {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(TRANSPARENCY_KEY);
  } catch {
    // Storage the window may not read: the default applies.
  }
  return raw === null ? 42 : clampTransparency(raw);
}

export function applyTransparency(percent: number): void {
  document.documentElement.style.setProperty('--kv-transparency', `${percent}%`);
}

export function writeTransparency(raw: unknown): number {
  const v = clampTransparency(raw);
  try {
    localStorage.setItem(TRANSPARENCY_KEY, String(v));
  } catch {
    // A full or refused storage only loses the choice for the next start; it still applies now.
  }
  applyTransparency(v);
  return v;
}
