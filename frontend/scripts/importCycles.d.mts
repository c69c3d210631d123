/** The module file an import names, or null for a package or an asset. */
export function resolveImport(from: string, spec: string): string | null;
/** Each module of src/ (or of `files`) with the modules it imports. */
export function importGraph(files?: string[]): Map<string, string[]>;
/** The groups of two or more modules that reach one another. */
export function circles(graph: Map<string, string[]>): string[][];
/** One circle through the group: its modules in import order, back to the first. */
export function oneCircle(graph: Map<string, string[]>, group: string[]): string[];
