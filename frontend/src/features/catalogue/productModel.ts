// The product screens' rules that need no screen: the list request, sort fields, the barcode
// generator, image lists, label copies and text, the restore offer and the balance tone.
import type { Id } from '@/api/types';
import type { PriceEntity, ProductColumn, ProductEntity, ProductFilter, ProductTableRequest, ProductType } from '@/api/records';
import { ProductTypeValues } from '@/api/records';
import type { SortState } from '@/components/tableModel';
import { formatMoney, formatMoneyWithUnit } from '@/lib/format';

export const PRODUCT_PAGE_SIZE = 20;
export const MAX_PRODUCT_IMAGES = 10;
export const MAX_LABEL_COPIES = 100;
export const PRODUCT_TYPES: readonly ProductType[] = ProductTypeValues;

/** What the product list asks for: the page (from 1), the sort and the filter members. */
export interface ProductQuery {
  page: number;
  sortField: ProductColumn;
  sortOrder: 'Asc' | 'Desc';
  filters: Required<ProductFilter>;
}

export const EMPTY_PRODUCT_FILTER: Required<ProductFilter> = {
  search: null,
  productType: null,
  groupId: null,
  activeDateFrom: null,
  activeDateTo: null,
};

/** The first request: page 1, newest articles first, no filter. */
export const INITIAL_PRODUCT_QUERY: ProductQuery = {
  page: 1,
  sortField: 'Article',
  sortOrder: 'Desc',
  filters: EMPTY_PRODUCT_FILTER,
};

/** The paged-table request of a query: `first` = (page − 1) × 20, `rows` 20. */
export function productRequest(q: ProductQuery): ProductTableRequest {
  return {
    first: (q.page - 1) * PRODUCT_PAGE_SIZE,
    rows: PRODUCT_PAGE_SIZE,
    page: q.page,
    sort_field: q.sortField,
    sort_order: q.sortOrder,
    filters: { ...q.filters },
  };
}

/** A table column's sort field; a column the core cannot sort by sorts by the article. */
export function sortFieldOf(columnKey: string): ProductColumn {
  switch (columnKey) {
    case 'name':
      return 'Name';
    case 'article':
      return 'Article';
    case 'product_type':
      return 'ProductType';
    case 'balance':
      return 'Balance';
    default:
      return 'Article';
  }
}

const COLUMN_OF_FIELD: Partial<Record<ProductColumn, string>> = {
  Name: 'name',
  Article: 'article',
  ProductType: 'product_type',
  Balance: 'balance',
};

/** The table's sort mark of a query. */
export function sortStateOf(q: ProductQuery): SortState | null {
  const key = COLUMN_OF_FIELD[q.sortField];
  return key ? { key, dir: q.sortOrder === 'Asc' ? 1 : -1 } : null;
}

/** A filter text: trimmed, null when empty. */
export function filterText(text: unknown): string | null {
  const s = typeof text === 'string' ? text.trim() : '';
  return s === '' ? null : s;
}

/** Filters count as active while search, type, group or the period start is set. */
export function hasActiveFilters(f: ProductFilter): boolean {
  return Boolean(f.search || f.productType || f.groupId || f.activeDateFrom);
}

/** A generated bar code: "2" and the 4th to 10th digits of the time in milliseconds. */
export function generateBarcode(nowMs: number = Date.now()): string {
  return `2${String(Math.trunc(nowMs)).slice(3, 10)}`;
}

/** The picture files the image chooser offers. */
export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'svg'];

/** A stored image list: a list, or a comma-separated text; entries trimmed, blanks dropped. */
export function imageList(paths: unknown): string[] {
  const raw = Array.isArray(paths) ? (paths as unknown[]) : typeof paths === 'string' ? paths.split(',') : [];
  return raw.map((p) => (typeof p === 'string' ? p.trim() : '')).filter((p) => p !== '');
}

/** The old paths followed by the new ones, trimmed, blanks and repeats dropped, at most 10. */
export function mergeImagePaths(old: string[], added: string[]): string[] {
  const out: string[] = [];
  for (const p of [...old, ...added]) {
    const path = p.trim();
    if (path !== '' && !out.includes(path)) out.push(path);
  }
  return out.slice(0, MAX_PRODUCT_IMAGES);
}

/** A path the core keeps below its images folder, which it resolves to a file path. */
export function isStoredImagePath(path: string): boolean {
  return path.startsWith('product_images/') || path.startsWith('product_image_paths/');
}

/** The last part of a path, either separator. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

/** The webview's loadable address of a local file path ("file://" and back-slashes allowed). */
export function assetUrl(path: string): string {
  let p = path.replace(/\\/g, '/');
  if (p.startsWith('file://')) p = decodeURI(p.slice('file://'.length));
  if (/^https?:|^data:|^blob:|^asset:/.test(p)) return p;
  return `asset://localhost/${encodeURIComponent(p)}`;
}

/** The label copies typed in the dialog: the integer value clamped to 1..100, 1 for no number. */
export function labelCopies(text: string): number {
  const n = Number.parseInt(text, 10);
  if (!Number.isFinite(n)) return 1;
  return Math.min(Math.max(n, 1), MAX_LABEL_COPIES);
}

export const DEFAULT_LABEL_TEMPLATE = '#{{sku}} | {{product_name}}';

/** The label caption: the template (or the default) with every placeholder filled. */
export function labelText(template: string | null | undefined, article: string | null | undefined, name: string): string {
  const t = template && template.trim() !== '' ? template : DEFAULT_LABEL_TEMPLATE;
  return t.split('{{sku}}').join(article ?? '').split('{{product_name}}').join(name);
}

/** The product field a uniqueness failure names, or null for any other failure. */
export function uniqueFieldOf(message: string): 'bar_code' | 'article' | null {
  if (message.includes('validation_error.product_bar_code_exists')) return 'bar_code';
  if (message.includes('validation_error.product_article_exists')) return 'article';
  return null;
}

/** The deleted product that holds `value` in `field`. */
export function findDeletedProduct(products: ProductEntity[], field: 'bar_code' | 'article', value: string): ProductEntity | null {
  return products.find((p) => Boolean(p.deleted_at) && p[field] === value) ?? null;
}

/** The badge tone of a balance: red at 0 or below, amber below 10, neutral otherwise. */
export function balanceTone(balance: number): 'danger' | 'warning' | 'neutral' {
  if (!(balance > 0)) return 'danger';
  return balance < 10 ? 'warning' : 'neutral';
}

/** Live prices, newest start first. */
export function priceHistory(prices: PriceEntity[] | null | undefined): PriceEntity[] {
  return (prices ?? [])
    .filter((p) => !p.deleted_at)
    .slice()
    .sort((a, b) => new Date(b.start_time).getTime() - new Date(a.start_time).getTime());
}

/** The start time of a price chosen by day: that day's local midnight as ISO 8601 UTC text. */
export function localMidnightIso(day: Date): string {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate()).toISOString();
}

/** A day as the four-digit year, month and day separated by slashes. */
export function slashDate(day: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${day.getFullYear()}/${p(day.getMonth() + 1)}/${p(day.getDate())}`;
}

/** A price with up to 2 decimals and " so'm"; "—" for no number. */
export function formatSom(value: unknown): string {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  if (!Number.isFinite(n)) return '—';
  return `${formatMoney(n, 2)} so'm`;
}

/** A price list figure: whole money and the currency unit, as every money figure is shown. */
export function formatSum(value: unknown): string {
  return formatMoneyWithUnit(value);
}

/** Ids of linked records. */
export function idsOf(rows: { id?: Id | null }[] | null | undefined): string[] {
  return (rows ?? []).map((r) => r.id).filter((id): id is Id => id !== null && id !== undefined).map(String);
}
