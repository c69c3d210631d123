// The header of a list screen: title, search, add, filters, narrow-screen sort, bulk delete.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';

export interface SortField {
  value: string;
  label: string;
}

export interface PageHeaderProps {
  title: string;
  hasActiveFilters?: boolean;
  onShowFilters?: () => void;
  onAdd?: () => void;
  clearFilters?: () => void;
  addButtonText?: string;
  showAddButton?: boolean;
  showFilters?: boolean;
  selectedCount?: number;
  onBulkDelete?: () => void;
  showSort?: boolean;
  sortField?: string;
  sortOrder?: 1 | -1;
  sortFields?: SortField[];
  onSortChange?: (field: string, order: 1 | -1) => void;
  showSearch?: boolean;
  searchValue?: string;
  onSearchChange?: (text: string) => void;
  searchPlaceholderKey?: string;
  searchDebounceMs?: number;
  onClearSearch?: () => void;
}

export function PageHeader({
  title,
  hasActiveFilters = false,
  onShowFilters,
  onAdd,
  clearFilters,
  addButtonText = 'control.add',
  showAddButton = true,
  showFilters = true,
  selectedCount = 0,
  onBulkDelete,
  showSort = false,
  sortField = 'id',
  sortOrder = 1,
  sortFields = [],
  onSortChange,
  showSearch = true,
  searchValue = '',
  onSearchChange,
  searchPlaceholderKey = 'control.search',
  searchDebounceMs = 0,
  onClearSearch,
}: PageHeaderProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(searchValue);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => setText(searchValue), [searchValue]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const report = (value: string) => {
    if (timer.current) clearTimeout(timer.current);
    const wait = Math.max(0, searchDebounceMs);
    if (wait === 0) onSearchChange?.(value);
    else timer.current = setTimeout(() => onSearchChange?.(value), wait);
  };

  return (
    <div className="kv-page-header">
      <h1 className="kv-page-title">{t(title)}</h1>
      <div className="kv-page-tools">
        {showSearch && (
          <span className="kv-search">
            <InputText
              value={text}
              placeholder={t(searchPlaceholderKey)}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              onChange={(e) => {
                setText(e.target.value);
                report(e.target.value);
              }}
            />
            {text !== '' && (
              <Button
                type="button"
                icon="pi pi-times"
                text
                aria-label={t('control.clear')}
                onClick={() => {
                  setText('');
                  onClearSearch?.();
                  report('');
                }}
              />
            )}
          </span>
        )}
        {showSort && sortFields.length > 0 && (
          <span className="kv-sort kv-below-lg" data-testid="sort-tools">
            <select value={sortField} onChange={(e) => onSortChange?.(e.target.value, sortOrder)}>
              {sortFields.map((f) => (
                <option key={f.value} value={f.value}>
                  {t(f.label)}
                </option>
              ))}
            </select>
            <Button
              type="button"
              text
              icon={sortOrder === 1 ? 'pi pi-sort-amount-up' : 'pi pi-sort-amount-down'}
              aria-label={t(sortOrder === 1 ? 'control.ascending' : 'control.descending')}
              onClick={() => onSortChange?.(sortField, sortOrder === 1 ? -1 : 1)}
            />
          </span>
        )}
        {showFilters && (
          <Button
            type="button"
            icon="pi pi-filter"
            outlined={!hasActiveFilters}
            label={t('control.filters')}
            onClick={onShowFilters}
          />
        )}
        {showFilters && hasActiveFilters && (
          <Button type="button" text icon="pi pi-filter-slash" label={t('control.clear_filters')} onClick={clearFilters} />
        )}
        {onBulkDelete && selectedCount > 0 && (
          <Button type="button" severity="danger" icon="pi pi-trash" label={`${t('control.delete')} (${selectedCount})`} onClick={onBulkDelete} />
        )}
        {showAddButton && (
          <Button type="button" icon="pi pi-plus" aria-label={t(addButtonText)} className="kv-add" onClick={onAdd}>
            <span className="kv-from-md kv-add-text">{t(addButtonText)}</span>
          </Button>
        )}
      </div>
    </div>
  );
}
