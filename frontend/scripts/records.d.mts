export const HEADERS_DIR: string;
export const OUTPUT: string;
/** The text of src/api/records.ts as it stands. */
export function readOutput(): string;
/** The text of src/api/records.ts as the core's record headers give it. */
export function generate(headersDir?: string): string;
/** The TypeScript of the given headers, in their order. */
export function generateFrom(headers: { file: string; text: string }[]): string;
/** Comments left out of a C++ text. */
export function stripComments(text: string): string;
/** Rewrites `output` from `generate`, or checks it with --check, when the module is the script run. */
export function runGenerator(moduleUrl: string, output: string, generate: () => string): void;
/** A C++ list split on its top-level commas. */
export function splitTop(text: string): string[];
