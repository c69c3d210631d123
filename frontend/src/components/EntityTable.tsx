// A table over a list of records: selection, local sorting and paging, row actions; one card
// per record on narrow screens.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Menu } from 'primereact/menu';
import type { MenuItem } from 'primereact/menuitem';
import { Pagination } from '@/components/Pagination';
import { cellValue, columnSignature, nextSort, pageCountOf, sortRows, type Column, type SortState } from '@/components/tableModel';
import '@/kit-theme/kit-overlay.css';
import { plainText } from '@/lib/text';

export type { Column } from '@/components/tableModel';

/** A list the core pages and sorts: the table shows `data` as given and reports the reader's
 *  page and sort requests instead of paging and sorting itself. */
export interface ServerPaging {
  pageIndex: number;
  pageCount: number;
  totalCount: number;
  pageSize: number;
  sort: SortState | null;
  onPageChange: (pageIndex: number) => void;
  onSortChange: (sort: SortState) => void;
}

export interface EntityTableProps<T> {
  data: T[];
  columns: Column<T>[];
  loading?: boolean;
  onEdit?: (row: T) => void;
  onDelete?: (row: T) => void;
  onRowClick?: (row: T) => void;
  actions?: (row: T) => MenuItem[];
  emptyMessage?: string;
  selectable?: boolean;
  onSelectionChange?: (rows: T[]) => void;
  pageSize?: number;
  rowKey?: (row: T, index: number) => string | number;
  server?: ServerPaging;
}

function RowActions<T>({ row, onEdit, onDelete, actions }: Pick<EntityTableProps<T>, 'onEdit' | 'onDelete' | 'actions'> & { row: T }) {
  const { t } = useTranslation();
  const menu = useRef<Menu>(null);
  const items: MenuItem[] = [...(actions ? actions(row) : [])];
  if (items.length && (onEdit || onDelete)) items.push({ separator: true });
  if (onEdit) items.push({ label: t('control.edit'), icon: 'pi pi-pencil', command: () => onEdit(row) });
  if (onDelete) items.push({ label: t('control.delete'), icon: 'pi pi-trash', className: 'kv-destructive', command: () => onDelete(row) });
  return (
    <span onClick={(e) => e.stopPropagation()}>
      <Menu model={items} popup ref={menu} />
      <Button type="button" text icon="pi pi-ellipsis-v" aria-label={t('control.actions')} onClick={(e) => menu.current?.toggle(e)} />
    </span>
  );
}

export function EntityTable<T>({
  data,
  columns,
  loading = false,
  onEdit,
  onDelete,
  onRowClick,
  actions,
  emptyMessage = 'message.no_data',
  selectable = false,
  onSelectionChange,
  pageSize: initialPageSize = 20,
  rowKey = (_row, i) => i,
  server,
}: EntityTableProps<T>) {
  const { t } = useTranslation();
  const signature = columnSignature(columns);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const model = useMemo(() => columns, [signature]);
  const [sort, setSort] = useState<SortState | null>(null);
  const [pageIndex, setPageIndex] = useState(0);
  const [pageSize, setPageSize] = useState(initialPageSize);
  const [selected, setSelected] = useState<Set<T>>(new Set());

  const sorted = useMemo(() => (server ? data : sortRows(data, model, sort)), [server, data, model, sort]);
  const pageCount = server ? Math.max(1, server.pageCount) : pageCountOf(sorted.length, pageSize);
  const page = server ? server.pageIndex : Math.min(pageIndex, pageCount - 1);
  const rows = server ? data : sorted.slice(page * pageSize, (page + 1) * pageSize);
  const shownSort = server ? server.sort : sort;
  const goTo = (index: number) => (server ? server.onPageChange(index) : setPageIndex(index));
  const hasActions = Boolean(onEdit || onDelete || actions);

  useEffect(() => {
    // Rows that left the data leave the selection.
    setSelected((s) => {
      const next = new Set([...s].filter((r) => data.includes(r)));
      return next.size === s.size ? s : next;
    });
  }, [data]);

  const changeSelection = (next: Set<T>) => {
    setSelected(next);
    onSelectionChange?.([...next]);
  };
  const toggle = (row: T) => {
    const next = new Set(selected);
    if (next.has(row)) next.delete(row);
    else next.add(row);
    changeSelection(next);
  };
  const pageSelected = rows.filter((r) => selected.has(r)).length;
  const toggleAll = () => {
    const next = new Set(selected);
    if (pageSelected === rows.length) rows.forEach((r) => next.delete(r));
    else rows.forEach((r) => next.add(r));
    changeSelection(next);
  };

  const header = (c: Column<T>): ReactNode =>
    c.sortable === false ? (
      c.header
    ) : (
      <button
        type="button"
        className="kv-sort-button"
        onClick={() => (server ? server.onSortChange(nextSort(server.sort, c.key)) : setSort(nextSort(sort, c.key)))}
      >
        {c.header}
        {shownSort?.key === c.key ? (shownSort.dir === 1 ? ' ▲' : ' ▼') : ''}
      </button>
    );
  const cell = (row: T, c: Column<T>): ReactNode => (c.render ? c.render(row) : plainText(cellValue(row, c)));

  return (
    <div className="kv-table-wrap">
      {loading && (
        <div className="kv-overlay" role="status">
          <i className="pi pi-spin pi-spinner" /> {t('control.loading')}
        </div>
      )}
      {/* Wider than the screen, the table scrolls in its own box, its actions column with it. */}
      <div className="kv-table-x kv-wide-only">
        <table className="kv-table">
          <thead>
            <tr>
              {selectable && (
                <th className="kv-select-col">
                  <input
                    type="checkbox"
                    aria-label={t('control.select_all')}
                    checked={rows.length > 0 && pageSelected === rows.length}
                    ref={(el) => {
                      if (el) el.indeterminate = pageSelected > 0 && pageSelected < rows.length;
                    }}
                    onChange={toggleAll}
                  />
                </th>
              )}
              {model.map((c) => (
                <th key={c.key} style={{ width: c.width, textAlign: c.align ?? 'left' }}>
                  {header(c)}
                </th>
              ))}
              {hasActions && <th className="kv-actions-col">{t('control.actions')}</th>}
            </tr>
          </thead>
          <tbody>
            {rows.map((row, i) => (
              <tr
                key={rowKey(row, page * pageSize + i)}
                className={onRowClick ? 'kv-clickable' : undefined}
                onClick={onRowClick ? () => onRowClick(row) : undefined}
              >
                {selectable && (
                  <td onClick={(e) => e.stopPropagation()}>
                    <input type="checkbox" aria-label={t('control.select_row')} checked={selected.has(row)} onChange={() => toggle(row)} />
                  </td>
                )}
                {model.map((c) => (
                  <td key={c.key} style={{ textAlign: c.align ?? 'left' }}>
                    {cell(row, c)}
                  </td>
                ))}
                {hasActions && (
                  <td className="kv-actions-col" onClick={(e) => e.stopPropagation()}>
                    <RowActions row={row} onEdit={onEdit} onDelete={onDelete} actions={actions} />
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="kv-table-cards kv-narrow-only">
        {rows.map((row, i) => (
          <div
            key={rowKey(row, page * pageSize + i)}
            className={`kv-card${onRowClick ? ' kv-clickable' : ''}`}
            onClick={onRowClick ? () => onRowClick(row) : undefined}
          >
            <div className="kv-card-head">
              {selectable && (
                <input
                  type="checkbox"
                  aria-label={t('control.select_row')}
                  checked={selected.has(row)}
                  onClick={(e) => e.stopPropagation()}
                  onChange={() => toggle(row)}
                />
              )}
              <strong>{model[0] ? cell(row, model[0]) : null}</strong>
              {hasActions && <RowActions row={row} onEdit={onEdit} onDelete={onDelete} actions={actions} />}
            </div>
            {model.slice(1).map((c) => (
              <div key={c.key} className="kv-card-field">
                <span className="kv-muted">{c.header}</span>
                <span>{cell(row, c)}</span>
              </div>
            ))}
          </div>
        ))}
      </div>
      {!loading && data.length === 0 && <div className="kv-empty">{t(emptyMessage)}</div>}
      {selected.size > 0 && (
        <div className="kv-selection-line">
          {selected.size} {t('pagination.of')} {server ? server.totalCount : data.length} {t('pagination.selected')}
        </div>
      )}
      <Pagination
        pageIndex={page}
        pageCount={pageCount}
        canPreviousPage={page > 0}
        canNextPage={page < pageCount - 1}
        onPreviousPage={() => goTo(Math.max(0, page - 1))}
        onNextPage={() => goTo(Math.min(pageCount - 1, page + 1))}
        onGoToPage={goTo}
        totalCount={server ? server.totalCount : data.length}
        selectedCount={selected.size}
        pageSize={server ? server.pageSize : pageSize}
        onPageSizeChange={
          server
            ? undefined
            : (n) => {
                setPageSize(n);
                setPageIndex(0);
              }
        }
      />
    </div>
  );
}
