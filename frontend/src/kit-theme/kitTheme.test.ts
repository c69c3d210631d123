import { describe, expect, it } from 'vitest';
import light from 'primereact/resources/themes/lara-light-amber/theme.css?raw';
import dark from 'primereact/resources/themes/lara-dark-amber/theme.css?raw';
import lightOther from 'primereact/resources/themes/lara-light-blue/theme.css?raw';
import darkOther from 'primereact/resources/themes/lara-dark-blue/theme.css?raw';
import committedBase from '@/kit-theme/kit-base.css?raw';
import committedOverlay from '@/kit-theme/kit-overlay.css?raw';
import { PRIMARY, buildKitTheme, flatten, shiftColour } from '@/kit-theme/kitTheme';

const theme = buildKitTheme({ light, dark, lightOther, darkOther });

/** The value a declaration of `selector` takes in one theme, custom properties resolved. */
function resolved(css: string, selector: string, property: string, mode: 'light' | 'dark'): string {
  const rules = flatten(css);
  const rule = rules.find((r) => r.selector === selector && r.declarations?.some(([p]) => p === property));
  if (!rule) throw new Error(`no ${property} in ${selector}`);
  let value = rule.declarations!.find(([p]) => p === property)![1];
  const block = rules.find((r) => r.selector === (mode === 'light' ? '.light' : ':root, .dark'))!;
  const root = rules.filter((r) => r.selector === ':root').flatMap((r) => r.declarations ?? []);
  const vars = new Map([...root, ...block.declarations!]);
  for (let i = 0; i < 5 && value.includes('var('); i++) {
    value = value.replace(/var\((--[\w-]+)(?:,[^)]*)?\)/g, (_m, name: string) => vars.get(name) ?? _m);
  }
  return value;
}

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

describe('the component kit theme', () => {
  it('is the committed one (run scripts/kit-theme.ts after a kit upgrade)', () => {
    expect(committedBase).toBe(theme.base);
    expect(committedOverlay).toBe(theme.overlay);
  });

  it.each([
    ['primary colour', '.p-button', 'background', 'dark', PRIMARY.dark],
    ['primary colour', '.p-button', 'background', 'light', PRIMARY.light],
    ['text on primary', '.p-button', 'color', 'dark', '#ffffff'],
    ['text on primary', '.p-button', 'color', 'light', '#ffffff'],
    ['the root primary', ':root', '--primary-color', 'dark', PRIMARY.dark],
    ['the root primary', ':root', '--primary-color', 'light', PRIMARY.light],
  ] as const)('%s of %s %s in %s is %s', (_what, selector, property, mode, expected) => {
    expect(resolved(theme.base, selector, property, mode).toLowerCase()).toBe(expected);
  });

  it('gives light inputs to the light theme and dark ones to the dark', () => {
    expect(luminance(resolved(theme.base, '.p-inputtext', 'background', 'light'))).toBeGreaterThan(0.9);
    expect(luminance(resolved(theme.base, '.p-inputtext', 'background', 'dark'))).toBeLessThan(0.2);
    expect(luminance(resolved(theme.base, '.p-inputtext', 'color', 'light').replace(/^(#\w+).*/, '$1'))).toBeLessThan(0.5);
  });

  it('keeps none of the kit amber, nor its web font', () => {
    for (const css of [theme.base, theme.overlay]) {
      expect(css).not.toMatch(/#fbbf24|#f59e0b|#b45309|rgba\(251, 191, 36|rgba\(245, 158, 11/i);
      expect(css).not.toMatch(/Inter|@font-face|woff2/);
    }
  });

  it('splits the rules: the login screen part lacks dialogs and menus, the other part has them', () => {
    expect(theme.base).toMatch(/\.p-button \{/);
    expect(theme.base).toMatch(/\.p-inputtext \{/);
    expect(theme.base).toMatch(/\.p-toast /);
    expect(theme.base).not.toMatch(/\.p-dialog|\.p-menu|\.p-datatable|\.p-icon-field/);
    expect(theme.overlay).toMatch(/\.p-dialog /);
    expect(theme.overlay).toMatch(/\.p-menu /);
    expect(theme.base.length + theme.overlay.length).toBeLessThan(light.length / 3);
  });

  it.each([
    ['the base itself', [251, 191, 36], [255, 66, 69]],
    ['a 20 % tint', [252, 203, 78], [255, 104, 106]],
    ['a 40 % shade', [151, 115, 22], [153, 40, 41]],
  ] as const)('moves %s to the same relation of the new base', (_name, colour, expected) => {
    const moved = shiftColour([...colour], [251, 191, 36], [255, 66, 69]).map(Math.round);
    moved.forEach((c, i) => expect(Math.abs(c - expected[i])).toBeLessThanOrEqual(2));
  });
});
