// Shapes of the command layer that are not core records; the records themselves are generated
// into records.ts from the core's record headers and re-exported here.
export type * from '@/api/records';

/** A row id: the core's ids are texts; lists of the front end may number theirs. */
export type Id = string | number;

/** The answer of a command whose result the caller does not read. */
export type Ignored = unknown;

/** The reply's `result` object, as `simpleRequest` answers it. */
export interface CommandResult<T = unknown> {
  data: T;
  [key: string]: unknown;
}
