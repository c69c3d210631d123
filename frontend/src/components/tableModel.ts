// The table's local model: sorting, paging and the column signature.
import type { ReactNode } from 'react';
import { plainText } from '@/lib/text';

export interface Column<T> {
  key: string;
  header: ReactNode;
  accessor: keyof T | ((row: T) => unknown);
  render?: (row: T) => ReactNode;
  sortable?: boolean;
  align?: 'left' | 'center' | 'right';
  width?: string;
}

/** The table re-creates its column model only when this changes. */
export function columnSignature<T>(columns: Column<T>[]): string {
  return columns
    .map((c) => [c.key, c.sortable === false ? 0 : 1, c.width ?? '', c.align ?? 'left'].join('|'))
    .join(',');
}

export function cellValue<T>(row: T, column: Column<T>): unknown {
  return typeof column.accessor === 'function' ? column.accessor(row) : row[column.accessor];
}

export interface SortState {
  key: string;
  dir: 1 | -1;
}

/** Ascending on a new column, descending when it is already ascending, then ascending again. */
export function nextSort(current: SortState | null, key: string): SortState {
  if (current && current.key === key && current.dir === 1) return { key, dir: -1 };
  return { key, dir: 1 };
}

function compare(a: unknown, b: unknown): number {
  if (a === b) return 0;
  if (a === null || a === undefined) return -1;
  if (b === null || b === undefined) return 1;
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return plainText(a).localeCompare(plainText(b), 'ru', { numeric: true });
}

export function sortRows<T>(rows: T[], columns: Column<T>[], sort: SortState | null): T[] {
  if (!sort) return rows;
  const column = columns.find((c) => c.key === sort.key);
  if (!column) return rows;
  return rows.slice().sort((x, y) => compare(cellValue(x, column), cellValue(y, column)) * sort.dir);
}

export function pageCountOf(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / Math.max(1, pageSize)));
}
