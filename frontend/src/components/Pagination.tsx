// The pagination control: page size, row range, first/previous/box/go/next/last.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { pageIndexFromBox } from '@/components/numberText';

export interface PaginationProps {
  pageIndex: number;
  pageCount: number;
  canPreviousPage: boolean;
  canNextPage: boolean;
  onPreviousPage: () => void;
  onNextPage: () => void;
  onGoToPage?: (index: number) => void;
  totalCount?: number;
  selectedCount?: number;
  pageSize?: number;
  onPageSizeChange?: (size: number) => void;
  pageSizeOptions?: number[];
}

export function Pagination({
  pageIndex,
  pageCount,
  canPreviousPage,
  canNextPage,
  onPreviousPage,
  onNextPage,
  onGoToPage,
  totalCount = 0,
  selectedCount = 0,
  pageSize,
  onPageSizeChange,
  pageSizeOptions = [25, 50, 100, 200],
}: PaginationProps) {
  const { t } = useTranslation();
  const [box, setBox] = useState(String(pageIndex + 1));
  useEffect(() => setBox(String(pageIndex + 1)), [pageIndex]);

  const go = () => {
    const target = pageIndexFromBox(box, pageCount);
    setBox(String(target + 1));
    if (target !== pageIndex) onGoToPage?.(target);
  };
  const last = Math.max(pageCount, 1) - 1;

  return (
    <div className="kv-pagination">
      {pageSize !== undefined && onPageSizeChange && (
        <select aria-label={t('pagination.rows')} value={pageSize} onChange={(e) => onPageSizeChange(Number(e.target.value))}>
          {(pageSizeOptions.includes(pageSize) ? pageSizeOptions : [pageSize, ...pageSizeOptions]).map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      )}
      {totalCount > 0 && (
        <span className="kv-range">
          {pageSize !== undefined
            ? `${pageIndex * pageSize + 1}–${Math.min((pageIndex + 1) * pageSize, totalCount)} ${t('common.of')} ${totalCount}`
            : `${t('pagination.page')} ${pageIndex + 1} ${t('pagination.of')} ${pageCount}`}
        </span>
      )}
      {selectedCount > 0 && (
        <span className="kv-selected">
          {selectedCount} {t('pagination.selected')}
        </span>
      )}
      <Button type="button" text icon="pi pi-angle-double-left" aria-label={t('pagination.first')} disabled={!onGoToPage || pageIndex <= 0} onClick={() => onGoToPage?.(0)} />
      <Button type="button" text icon="pi pi-angle-left" aria-label={t('pagination.previous')} disabled={!canPreviousPage} onClick={onPreviousPage} />
      <input
        className="kv-page-box"
        aria-label={t('pagination.page_number')}
        inputMode="numeric"
        value={box}
        onChange={(e) => setBox(e.target.value.replace(/\D/g, ''))}
        onBlur={go}
        onKeyDown={(e) => {
          if (e.key === 'Enter') go();
          if (e.key === 'Escape') setBox(String(pageIndex + 1));
        }}
      />
      <span>/ {Math.max(pageCount, 1)}</span>
      <Button type="button" text label={t('pagination.go')} onClick={go} />
      <Button type="button" text icon="pi pi-angle-right" aria-label={t('pagination.next')} disabled={!canNextPage} onClick={onNextPage} />
      <Button type="button" text icon="pi pi-angle-double-right" aria-label={t('pagination.last')} disabled={!onGoToPage || pageIndex >= last} onClick={() => onGoToPage?.(last)} />
    </div>
  );
}
