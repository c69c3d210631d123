export const SOURCES_DIR: string;
export const OUTPUT: string;
/** The text of src/api/commands.ts as it stands. */
export function readOutput(): string;
/** The text of src/api/commands.ts as the core's command rows give it. */
export function generate(sourcesDir?: string): string;
/** The TypeScript of the given command sources against the text of records.ts and the core's headers. */
export function generateFrom(sources: { file: string; text: string }[], recordsText: string, headerTexts: string[]): string;
