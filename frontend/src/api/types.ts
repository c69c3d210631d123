// Shapes shared by the API modules and the screens.

export type Id = string | number;
/** A record sent as `params`; screens pass their own typed records. */
export type Row = object;

/** The paged-table request. */
export interface LazyTableStateDTO {
  first: number;
  rows: number;
  page: number;
  sort_field: string;
  sort_order: 'Asc' | 'Desc';
  filters: Record<string, unknown>;
}

/** The paged reply. */
export interface Paged<T> {
  page: number;
  count: number;
  limit: number;
  pageCount: number;
  items: T[];
  meta?: Record<string, unknown>;
}

export type RoleType = 'Administrator' | 'Manager' | 'Seller' | 'Operator' | 'Remote';

export interface UserEntity {
  id: Id;
  full_name: string;
  username: string;
  phone_number?: string | null;
  roles: RoleType[];
}
