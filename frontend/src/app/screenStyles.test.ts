// Each area's style sheet changes only its own screens: every selector of a sheet under
// features/<area>/ names a class that the area owns, one that no other sheet defines and no code
// outside the area's folder uses. A sheet, once loaded (the idle preloading loads every one at
// start), then cannot restyle another screen, as a reports rule once drew every list as a table
// and as cards at once.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = join(__dirname, '..');

function files(dir: string, test: (name: string) => boolean): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return files(path, test);
    return test(name) ? [path] : [];
  });
}

/** The selectors of a sheet, each as written (inside @media too; @keyframes left out). */
export function selectorsOf(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const out: string[] = [];
  let i = 0;
  const block = (from: number): number => {
    // From just after a "{" to just after its "}".
    let depth = 1;
    let j = from;
    while (depth > 0 && j < text.length) {
      if (text[j] === '{') depth += 1;
      else if (text[j] === '}') depth -= 1;
      j += 1;
    }
    return j;
  };
  const walk = (start: number, end: number) => {
    i = start;
    while (i < end) {
      const open = text.indexOf('{', i);
      if (open < 0 || open >= end) return;
      const head = text.slice(i, open).replace(/^[\s;}]+/, '').trim();
      const close = block(open + 1);
      if (head.startsWith('@media') || head.startsWith('@supports')) {
        const resume = close;
        walk(open + 1, close - 1);
        i = resume;
        continue;
      }
      if (!head.startsWith('@')) out.push(...head.split(',').map((s) => s.trim()).filter(Boolean));
      i = close;
    }
  };
  walk(0, text.length);
  return out;
}

const classesOf = (selector: string) => [...selector.matchAll(/\.(kv-[\w-]+)/g)].map((m) => m[1]);

const sheets = files(SRC, (n) => n.endsWith('.css'));
const code = files(SRC, (n) => /\.(ts|tsx)$/.test(n) && !/\.test\.tsx?$/.test(n));
const areaOf = (file: string) => /features\/([^/]+)\//.exec(relative(SRC, file))?.[1] ?? null;
const areaSheets = sheets.filter((s) => areaOf(s) !== null);
const texts = new Map([...sheets, ...code].map((f) => [f, readFileSync(f, 'utf8')]));
const usedIn = (cls: string, file: string) => new RegExp(`(?<![\\w-])${cls}(?![\\w-])`).test(texts.get(file) ?? '');
const definedIn = (cls: string, sheet: string) => selectorsOf(texts.get(sheet) ?? '').some((s) => classesOf(s).includes(cls));

/** The area owns a class of its sheets that no other sheet defines and no code elsewhere uses. */
function owned(area: string, cls: string): boolean {
  if (sheets.some((s) => areaOf(s) !== area && definedIn(cls, s))) return false;
  return !code.some((f) => areaOf(f) !== area && usedIn(cls, f));
}

describe("the areas' style sheets", () => {
  it('exist (the check reads the sheets it means)', () => {
    expect(areaSheets.length).toBeGreaterThan(3);
    expect(selectorsOf('.a { x: 1 } @media (max-width: 9px) { .b .c { y: 2 } } @keyframes k { to { z: 3 } } .d, .e { }')).toEqual([
      '.a', '.b .c', '.d', '.e',
    ]);
  });

  it.each(areaSheets.map((s) => [relative(SRC, s), s]))('%s: every selector names a class of its own area', (_, sheet) => {
    const area = areaOf(sheet)!;
    const strays = selectorsOf(texts.get(sheet)!).filter((s) => !classesOf(s).some((c) => owned(area, c)));
    expect(strays).toEqual([]);
  });
});
