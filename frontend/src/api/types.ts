// Shapes of the command layer that are not core records; the records themselves are generated
// into records.ts from the core's record headers and re-exported here.
export type * from '@/api/records';

/** A row id: the core's ids are texts; lists of the front end may number theirs. */
export type Id = string | number;
