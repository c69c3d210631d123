import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { circles, importGraph, oneCircle } from '../../scripts/importCycles.mjs';

/** Modules in a folder of their own: name → text. */
function modules(files: Record<string, string>): string[] {
  const dir = mkdtempSync(join(tmpdir(), 'import-circles-'));
  return Object.entries(files).map(([name, text]) => {
    const path = join(dir, name);
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, text);
    return path;
  });
}

const names = (list: string[]) => list.map((f) => f.replace(/^.*import-circles-[^/]+\//, ''));

describe('the import circle check', () => {
  it('finds a circle made of a dynamic import, a type import and a plain one, and none beside it', () => {
    const files = modules({
      'table.ts': "export const load = () => import('./pages/page');",
      'pages/page.tsx': "import { go } from '../paths';\nexport const Page = go;",
      'paths.ts': "import type { T } from './table';\nexport const go = 1 as unknown as T;",
      'leaf.ts': "import { go } from './paths';\nexport const other = go;",
    });
    const graph = importGraph(files);
    const found = circles(graph);
    expect(found).toHaveLength(1);
    expect(names(found[0]).sort()).toEqual(['pages/page.tsx', 'paths.ts', 'table.ts']);
    expect(names(oneCircle(graph, found[0]))).toEqual(['pages/page.tsx', 'paths.ts', 'table.ts', 'pages/page.tsx']);
  });

  it('passes a graph whose modules share a leaf', () => {
    const files = modules({
      'list.ts': 'export const PATHS = {};',
      'table.ts': "import { PATHS } from './list';\nexport const load = () => import('./page');",
      'page.tsx': "import { PATHS } from './list';\nexport const Page = PATHS;",
    });
    expect(circles(importGraph(files))).toEqual([]);
  });
});
