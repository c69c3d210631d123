// The component kit's theme, made from the kit's own light and dark themes: one set of rules
// whose colours that differ between the two become custom properties (dark on the root and on
// ".dark", light on ".light"), the kit's primary colour family replaced by the station's red,
// the kit's web font left out (the page's system font serves), and only the rules of the
// components this front end uses, split into the part the login screen needs and the rest.
//
// The kit ships each theme in several primary colours; the positions where two of them differ
// are exactly the primary family, so the generator takes two colourings of each theme.

export interface ThemeSources {
  light: string;
  dark: string;
  /** The same themes in another primary colour: marks the primary family by position. */
  lightOther: string;
  darkOther: string;
}

/** The station's primary colours. */
export const PRIMARY = { light: '#ff383c', dark: '#ff4245' } as const;

/** Families of kit classes in each output part; a rule belongs to a part when one of its
 *  selectors starts with a class of the family ("button" covers `.p-button` and `.p-button-…`). */
export const PARTS = {
  base: ['component', 'disabled', 'error', 'link', 'text-secondary', 'button', 'inputtext', 'toast', 'icon'],
  overlay: ['dialog', 'menu', 'menuitem', 'confirm-dialog', 'overlay-badge', 'progressbar'],
} as const;
export type PartName = keyof typeof PARTS;
/** Families matched by their own class only (`.p-icon`, not the icon-field component). */
const EXACT: ReadonlySet<string> = new Set(['icon']);

export const SYSTEM_FONT = 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';

type Rgb = [number, number, number];

const COLOUR = /#[0-9a-fA-F]{6}\b|#[0-9a-fA-F]{3}\b|rgba?\([^)]*\)/g;

function parseColour(text: string): { rgb: Rgb; alpha: string | null } | null {
  if (text.startsWith('#')) {
    const hex = text.length === 4 ? [...text.slice(1)].map((c) => c + c).join('') : text.slice(1);
    return { rgb: [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb, alpha: null };
  }
  const parts = text.slice(text.indexOf('(') + 1, -1).split(',').map((p) => p.trim());
  if (parts.length < 3) return null;
  return { rgb: parts.slice(0, 3).map(Number) as Rgb, alpha: parts[3] ?? null };
}

function hex(rgb: Rgb): string {
  return `#${rgb.map((c) => Math.max(0, Math.min(255, Math.round(c))).toString(16).padStart(2, '0')).join('')}`;
}

/** `colour` expressed against `from` (a tint towards white or a shade towards black) and the
 *  same relation applied to `to`. */
export function shiftColour(colour: Rgb, from: Rgb, to: Rgb): Rgb {
  const fit = (model: (c: number, k: number) => number) => {
    let best = { k: 0, err: Infinity };
    for (let step = 0; step <= 100; step++) {
      const k = step / 100;
      const err = colour.reduce((sum, c, i) => sum + (model(from[i], k) - c) ** 2, 0);
      if (err < best.err) best = { k, err };
    }
    return best;
  };
  const tint = (c: number, k: number) => c + k * (255 - c);
  const shade = (c: number, k: number) => c * (1 - k);
  const t = fit(tint);
  const s = fit(shade);
  const model = t.err <= s.err ? tint : shade;
  const k = t.err <= s.err ? t.k : s.k;
  return to.map((c) => model(c, k)) as Rgb;
}

/** The theme with every primary-family colour moved to `primary`; `onPrimary` replaces the
 *  theme's text colour on primary surfaces when given. */
export function recolour(theme: string, other: string, primary: string, onPrimary?: { from: string; to: string }): string {
  const mine = theme.match(COLOUR) ?? [];
  const theirs = other.match(COLOUR) ?? [];
  if (mine.length !== theirs.length) throw new Error('the two colourings of the theme do not line up');
  const base = /--primary-color:\s*([^;]+);/.exec(theme)?.[1]?.trim();
  const from = base ? parseColour(base) : null;
  const to = parseColour(primary);
  if (!from || !to) throw new Error('the theme names no primary colour');
  let index = 0;
  return theme.replace(COLOUR, (text) => {
    const i = index++;
    if (onPrimary && text.toLowerCase() === onPrimary.from) return onPrimary.to;
    if (text === theirs[i]) return text;
    const parsed = parseColour(text);
    if (!parsed) return text;
    const rgb = shiftColour(parsed.rgb, from.rgb, to.rgb);
    if (parsed.alpha === null) return hex(rgb);
    return `rgba(${rgb.map((c) => Math.round(c)).join(', ')}, ${parsed.alpha})`;
  });
}

interface Rule {
  /** Enclosing at-rules, outermost first ("@layer primereact", "@media …"). */
  context: string[];
  selector: string;
  /** Declarations in order, or the raw body of a rule with nested blocks (keyframes). */
  declarations: [string, string][] | null;
  body: string;
}

export function flatten(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: Rule[] = [];
  const walk = (s: string, context: string[]) => {
    let i = 0;
    while (i < s.length) {
      const open = s.indexOf('{', i);
      if (open < 0) break;
      const selector = s.slice(i, open).trim().replace(/\s+/g, ' ');
      let depth = 1;
      let j = open + 1;
      while (depth > 0 && j < s.length) {
        if (s[j] === '{') depth++;
        else if (s[j] === '}') depth--;
        j++;
      }
      const body = s.slice(open + 1, j - 1).trim();
      if (selector.startsWith('@layer') || selector.startsWith('@media')) walk(body, [...context, selector]);
      else {
        const nested = body.includes('{');
        const declarations = nested
          ? null
          : body
              .split(';')
              .map((d) => d.trim())
              .filter(Boolean)
              .map((d): [string, string] => [d.slice(0, d.indexOf(':')).trim(), d.slice(d.indexOf(':') + 1).trim()]);
        rules.push({ context, selector, declarations, body });
      }
      i = j;
    }
  };
  walk(text, []);
  return rules;
}

/** The kit family of a selector: its first kit class without the "p-" ("p-button-label" →
 *  "button-label"), or null. */
function families(selector: string): string[] {
  return selector.split(',').map((part) => /\.p-([a-z-]+)/.exec(part)?.[1] ?? '');
}

export function partOf(rule: Rule): PartName | 'root' | null {
  if (rule.selector === ':root') return 'root';
  if (rule.selector.startsWith('@font-face')) return null;
  if (rule.selector.startsWith('@keyframes')) return rule.selector.includes('overlay') ? 'base' : null;
  for (const name of Object.keys(PARTS) as PartName[]) {
    const wanted = PARTS[name] as readonly string[];
    if (families(rule.selector).some((f) => wanted.some((w) => f === w || (!EXACT.has(w) && f.startsWith(`${w}-`))))) return name;
  }
  return null;
}

function scoped(selector: string, scope: string): string {
  return selector
    .split(',')
    .map((p) => `${scope} ${p.trim()}`)
    .join(', ');
}

export interface KitTheme {
  base: string;
  overlay: string;
}

/** Builds both parts of the theme. */
export function buildKitTheme(sources: ThemeSources): KitTheme {
  const light = flatten(recolour(sources.light, sources.lightOther, PRIMARY.light));
  const dark = flatten(recolour(sources.dark, sources.darkOther, PRIMARY.dark, { from: '#030712', to: '#ffffff' }));
  const variables = new Map<string, { name: string; light: string; dark: string }>();
  const variable = (l: string, d: string) => {
    const key = `${l}\u0000${d}`;
    let v = variables.get(key);
    if (!v) {
      v = { name: `--kv-kit-${variables.size + 1}`, light: l, dark: d };
      variables.set(key, v);
    }
    return `var(${v.name})`;
  };

  const out: Record<PartName, { context: string[]; text: string }[]> = { base: [], overlay: [] };
  const rootDeclarations: string[] = [];
  // A rule's key: its place and selector, numbered when the same selector comes again.
  const keys = (rules: Rule[]) => {
    const seen = new Map<string, number>();
    return rules.map((r) => {
      const k = `${r.context.join('/')}|${r.selector}`;
      const n = seen.get(k) ?? 0;
      seen.set(k, n + 1);
      return `${k}|${n}`;
    });
  };
  const lightKeyList = keys(light);
  const darkKeyList = keys(dark);
  const darkByKey = new Map(dark.map((r, i) => [darkKeyList[i], r]));
  const lightKeys = new Set(lightKeyList);

  const emit = (rule: Rule, text: string) => {
    const part = partOf(rule);
    if (part === null) return;
    if (part === 'root') rootDeclarations.push(text);
    else out[part].push({ context: rule.context, text });
  };
  const declarationsText = (decls: [string, string][]) => decls.map(([p, v]) => `  ${p}: ${v};`).join('\n');

  for (const [i, l] of light.entries()) {
    if (partOf(l) === null) continue;
    const d = darkByKey.get(lightKeyList[i]);
    if (!d || !l.declarations || !d.declarations) {
      if (!d) emit(l, `${scoped(l.selector, '.light')} {\n  ${l.body}\n}`);
      else emit(l, `${l.selector} {\n  ${l.body}\n}`);
      continue;
    }
    const dd = new Map(d.declarations);
    const merged: [string, string][] = l.declarations.map(([p, v]) => {
      const other = dd.get(p);
      if (v.includes('Inter')) return [p, SYSTEM_FONT];
      return [p, other === undefined || other === v ? v : variable(v, other)];
    });
    if (l.selector === ':root') rootDeclarations.push(declarationsText(merged));
    else emit(l, `${l.selector} {\n${declarationsText(merged)}\n}`);
  }
  for (const [i, d] of dark.entries()) {
    if (!lightKeys.has(darkKeyList[i])) emit(d, `${scoped(d.selector, ':root:not(.light)')} {\n  ${d.body}\n}`);
  }

  // Consecutive rules of one context share its at-rule blocks.
  const wrap = (rules: { context: string[]; text: string }[]) => {
    let text = '';
    for (let i = 0; i < rules.length; ) {
      const context = rules[i].context.join('\n');
      let block = '';
      for (; i < rules.length && rules[i].context.join('\n') === context; i++) block += `${rules[i].text}\n`;
      for (const at of [...rules[i - 1].context].reverse()) block = `${at} {\n${block}}\n`;
      text += block;
    }
    return text;
  };
  const header = '/* Generated by scripts/kit-theme.ts from the component kit\'s themes: do not edit. */\n';
  const vars = [...variables.values()];
  const base =
    header +
    `:root, .dark {\n${vars.map((v) => `  ${v.name}: ${v.dark};`).join('\n')}\n}\n` +
    `.light {\n${vars.map((v) => `  ${v.name}: ${v.light};`).join('\n')}\n}\n` +
    `:root {\n${rootDeclarations.join('\n')}\n}\n` +
    wrap(out.base);
  return { base, overlay: header + wrap(out.overlay) };
}
