export const HEADERS_DIR: string;
export const OUTPUT: string;
/** The text of src/api/records.ts as it stands. */
export function readOutput(): string;
/** The text of src/api/records.ts as the core's record headers give it. */
export function generate(headersDir?: string): string;
/** The TypeScript of the given headers, in their order. */
export function generateFrom(headers: { file: string; text: string }[]): string;
