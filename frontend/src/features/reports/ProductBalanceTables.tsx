// The product balance report's tables: products a page at a time, products in their categories'
// sections, and the categories' sums; a product's row opens its movement history.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ProductMovementRow } from '@/api/records';
import type { CategoryGroup, PageView, Totals } from '@/features/reports/productReportModel';
import { money, qty2 } from '@/features/reports/reportFormat';
import { dash, Change, FigureCells, HeadCells, TotalRow, num, type View, type CategoryRow } from '@/features/reports/ProductBalanceCells';

const CATEGORY_SUMS = ['incomeSum', 'saleSum', 'saleDiscount', 'returnsSum', 'outcomeSum', 'writeoffSum'] as const;

function ProductRow({ r, index, view, onOpen }: { r: ProductMovementRow; index: number; view: View; onOpen: (r: ProductMovementRow) => void }) {
  const { t } = useTranslation();
  return (
    <tr className="kv-clickable" title={t('product_movement.open_history')} onClick={() => onOpen(r)}>
      <td className="kv-sticky">
        <span className="kv-muted">{index}. </span>
        {r.productName}
        {r.productShortName && <small className="kv-muted kv-block">{r.productShortName}</small>}
      </td>
      <td>{r.unitName || '—'}</td>
      <td className="kv-num kv-tint">{qty2(r.startBalance)}</td>
      <FigureCells r={r} view={view} />
      <td className="kv-num kv-tint">
        <strong>{qty2(r.endBalance)}</strong>
      </td>
      <td className="kv-num">
        <Change v={num(r.diff)} />
      </td>
    </tr>
  );
}

function ProductHead({ view }: { view: View }) {
  const { t } = useTranslation();
  return (
    <thead>
      <tr>
        <th className="kv-sticky">{t('product_movement.col.name')}</th>
        <th>{t('product_movement.col.unit')}</th>
        <th>{t('product_movement.col.startBalance')}</th>
        <HeadCells view={view} />
        <th>{t('product_movement.col.endBalance')}</th>
        <th>{t('product_movement.col.diff')}</th>
      </tr>
    </thead>
  );
}

/** The categories with their sums, and the grand total over `count` products. */
export function CategoryTable({ rows, totals, count }: { rows: CategoryRow[]; totals: Totals; count: number }) {
  const { t } = useTranslation();
  return (
    <div className="kv-table-scroll">
      <table className="kv-table kv-report-table" data-testid="product-report-table">
        <thead>
          <tr>
            <th>{t('product_movement.category')}</th>
            <th>{t('product_movement.positions')}</th>
            {CATEGORY_SUMS.map((k) => (
              <th key={k}>{t(`product_movement.col.${k}`)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((c) => (
            <tr key={c.name}>
              <td>{c.name}</td>
              <td className="kv-num">{c.count}</td>
              {CATEGORY_SUMS.map((k) => (
                <td key={k} className="kv-num">
                  {dash(c[k], money(c[k]))}
                </td>
              ))}
            </tr>
          ))}
          <tr className="kv-total-row" data-testid="product-report-total">
            <td>{t('product_movement.grand_total')}</td>
            <td className="kv-num">{count}</td>
            {CATEGORY_SUMS.map((k) => (
              <td key={k} className="kv-num">
                {dash(totals[k], money(totals[k]))}
              </td>
            ))}
          </tr>
        </tbody>
      </table>
    </div>
  );
}

/** Every product under its category's head, each section with its total, numbered throughout. */
export function SectionsTable({ groups, totals, view, onOpen }: { groups: CategoryGroup[]; totals: Totals; view: View; onOpen: (r: ProductMovementRow) => void }) {
  const { t } = useTranslation();
  let n = 0;
  return (
    <div className="kv-table-scroll">
      <table className="kv-table kv-report-table" data-testid="product-report-table">
        <ProductHead view={view} />
        <tbody>
          {groups.map((g) => [
            <tr key={`h-${g.name}`} className="kv-group-row">
              <td colSpan={99}>
                {g.name} ({g.rows.length})
              </td>
            </tr>,
            ...g.rows.map((r) => <ProductRow key={r.productId} r={r} index={++n} view={view} onOpen={onOpen} />),
            <TotalRow key={`t-${g.name}`} label={`${t('report.total')} — ${g.name}`} totals={g.totals} view={view} />,
          ])}
          <TotalRow label={t('product_movement.grand_total')} totals={totals} view={view} testId="product-report-total" />
        </tbody>
      </table>
    </div>
  );
}

export interface ProductsTableProps {
  paged: PageView<ProductMovementRow>;
  /** All products shown over every page. */
  count: number;
  totals: Totals;
  view: View;
  size: number;
  onSize: (size: number) => void;
  onPage: (page: number) => void;
  onOpen: (r: ProductMovementRow) => void;
}

/** One page of products with the total of all, and the pager. */
export function ProductsTable({ paged, count, totals, view, size, onSize, onPage, onOpen }: ProductsTableProps) {
  const { t } = useTranslation();
  return (
    <>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table" data-testid="product-report-table">
          <ProductHead view={view} />
          <tbody>
            {paged.rows.map((r, i) => (
              <ProductRow key={r.productId} r={r} index={paged.first + i} view={view} onOpen={onOpen} />
            ))}
            <TotalRow label={t('report.total')} totals={totals} view={view} testId="product-report-total" />
          </tbody>
        </table>
      </div>
      <div className="kv-pager" data-testid="product-pager">
        <span>
          {t('product_movement.shown')} {paged.first}–{paged.last} {t('product_movement.of')} {count}
        </span>
        <select aria-label={t('product_movement.page_size')} value={size} onChange={(e) => onSize(Number(e.target.value))}>
          {[25, 50, 100, 200].map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
        <Button type="button" text icon="pi pi-angle-double-left" aria-label={t('product_movement.first_page')} disabled={paged.page <= 1} onClick={() => onPage(1)} />
        <Button type="button" text icon="pi pi-angle-left" aria-label={t('product_movement.previous_page')} disabled={paged.page <= 1} onClick={() => onPage(paged.page - 1)} />
        <span>
          {paged.page} / {paged.pages}
        </span>
        <Button type="button" text icon="pi pi-angle-right" aria-label={t('product_movement.next_page')} disabled={paged.page >= paged.pages} onClick={() => onPage(paged.page + 1)} />
        <Button type="button" text icon="pi pi-angle-double-right" aria-label={t('product_movement.last_page')} disabled={paged.page >= paged.pages} onClick={() => onPage(paged.pages)} />
      </div>
    </>
  );
}
