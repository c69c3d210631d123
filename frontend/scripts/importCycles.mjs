// Refuses an import circle in the front end: every module of src/ with the modules it imports
// (static, type-only and dynamic `import()` alike, through the "@/" alias or a relative path),
// and each group of modules that reach one another is printed with one circle through it.
// `npm run lint` runs it after ESLint.
import { readFileSync, readdirSync, statSync, existsSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import ts from 'typescript';

const root = resolve(dirname(new URL(import.meta.url).pathname), '..');
const src = join(root, 'src');
const EXTENSIONS = ['.ts', '.tsx', '.mts', '.js', '.mjs'];

function sources(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sources(path));
    else if (/\.(ts|tsx)$/.test(name) && !/\.d\.ts$/.test(name)) out.push(path);
  }
  return out;
}

/** The module file an import names, or null for a package or an asset. */
export function resolveImport(from, spec) {
  let base;
  if (spec.startsWith('@/')) base = join(src, spec.slice(2));
  else if (spec.startsWith('.')) base = resolve(dirname(from), spec);
  else return null;
  const candidates = [base, ...EXTENSIONS.map((e) => base + e), ...EXTENSIONS.map((e) => join(base, `index${e}`))];
  return candidates.find((c) => existsSync(c) && statSync(c).isFile() && EXTENSIONS.some((e) => c.endsWith(e))) ?? null;
}

/** Each module with the modules it imports. */
export function importGraph(files = sources(src)) {
  const graph = new Map();
  for (const file of files) {
    const info = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
    const targets = new Set();
    for (const { fileName } of info.importedFiles) {
      const target = resolveImport(file, fileName);
      if (target && target !== file) targets.add(target);
    }
    graph.set(file, [...targets]);
  }
  return graph;
}

/** The groups of two or more modules that reach one another (Tarjan's strongly connected parts). */
export function circles(graph) {
  let index = 0;
  const stack = [];
  const state = new Map();
  const groups = [];
  const visit = (start) => {
    // An explicit stack: the graph is deep enough to matter for recursion.
    const work = [[start, 0]];
    state.set(start, { index, low: index, onStack: true });
    index += 1;
    stack.push(start);
    while (work.length) {
      const top = work[work.length - 1];
      const [node, i] = top;
      const next = graph.get(node) ?? [];
      if (i < next.length) {
        top[1] += 1;
        const to = next[i];
        if (!graph.has(to)) continue;
        const seen = state.get(to);
        if (!seen) {
          state.set(to, { index, low: index, onStack: true });
          index += 1;
          stack.push(to);
          work.push([to, 0]);
        } else if (seen.onStack) state.get(node).low = Math.min(state.get(node).low, seen.index);
        continue;
      }
      work.pop();
      const mine = state.get(node);
      if (work.length) {
        const parent = state.get(work[work.length - 1][0]);
        parent.low = Math.min(parent.low, mine.low);
      }
      if (mine.low === mine.index) {
        const group = [];
        let member;
        do {
          member = stack.pop();
          state.get(member).onStack = false;
          group.push(member);
        } while (member !== node);
        if (group.length > 1) groups.push(group);
      }
    }
  };
  for (const node of graph.keys()) if (!state.has(node)) visit(node);
  return groups;
}

/** One circle through the group's first module: the shortest way back to it inside the group. */
export function oneCircle(graph, group) {
  const members = new Set(group);
  const start = [...group].sort()[0];
  const before = new Map([[start, null]]);
  const queue = [start];
  while (queue.length) {
    const node = queue.shift();
    for (const to of graph.get(node) ?? []) {
      if (!members.has(to)) continue;
      if (to === start) {
        const path = [node];
        for (let at = before.get(node); at !== null; at = before.get(at)) path.unshift(at);
        return [...path, start];
      }
      if (!before.has(to)) {
        before.set(to, node);
        queue.push(to);
      }
    }
  }
  return [start];
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const graph = importGraph();
  const found = circles(graph);
  const name = (f) => relative(root, f);
  for (const group of found) {
    console.error(`import circle of ${group.length} modules: ${oneCircle(graph, group).map(name).join(' → ')}`);
    console.error(`  the modules in it: ${group.map(name).sort().join(', ')}`);
  }
  if (found.length) {
    console.error('Break the circle: move what both sides need into a module that imports neither.');
    process.exit(1);
  }
}
