// The product screen's filter dialog (search, type, group) and its period bar (the products with
// movements between two days).
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import type { GroupEntity, ProductFilter, ProductType } from '@/api/records';
import { PRODUCT_TYPES, filterText } from '@/features/catalogue/productModel';

export interface ProductFilterDialogProps {
  open: boolean;
  onClose: () => void;
  filters: ProductFilter;
  groups: GroupEntity[];
  /** The filters chosen: the search, type and group (null for none). */
  onApply: (change: Pick<ProductFilter, 'search' | 'productType' | 'groupId'>) => void;
}

export function ProductFilterDialog({ open, onClose, filters, groups, onApply }: ProductFilterDialogProps) {
  const { t } = useTranslation();
  const initial = useMemo<FilterValues>(() => {
    const v: FilterValues = {};
    if (filters.search) v.search = filters.search;
    if (filters.productType) v.productType = filters.productType;
    if (filters.groupId) v.groupId = filters.groupId;
    return v;
  }, [filters.search, filters.productType, filters.groupId]);
  return (
    <FilterDialog
      open={open}
      onClose={onClose}
      initialFilters={initial}
      onApply={(v) =>
        onApply({
          search: filterText(v.search),
          productType: (v.productType as ProductType | undefined) ?? null,
          groupId: typeof v.groupId === 'string' ? v.groupId : null,
        })
      }
      fields={[
        { key: 'search', label: 'product.search', component: <input placeholder={t('product.search_placeholder')} /> },
        {
          key: 'productType',
          label: 'product.col.type',
          component: (
            <select aria-label={t('product.type_placeholder')}>
              <option value="">{t('product.all')}</option>
              {PRODUCT_TYPES.map((type) => (
                <option key={type} value={type}>
                  {t(`product.types.${type}`)}
                </option>
              ))}
            </select>
          ),
        },
        {
          key: 'groupId',
          label: 'product.col.group',
          component: (
            <select aria-label={t('product.group_placeholder')}>
              <option value="">{t('product.all')}</option>
              {groups.map((g) => (
                <option key={String(g.id)} value={String(g.id)}>
                  {g.name}
                </option>
              ))}
            </select>
          ),
        },
      ]}
    />
  );
}

export interface ProductPeriodBarProps {
  from: string;
  to: string;
  onFrom: (day: string) => void;
  onTo: (day: string) => void;
  onApply: () => void;
  /** Offered once a day is chosen. */
  onClear: () => void;
}

export function ProductPeriodBar({ from, to, onFrom, onTo, onApply, onClear }: ProductPeriodBarProps) {
  const { t } = useTranslation();
  return (
    <div className="kv-product-period" data-testid="period-bar">
      <label title={t('product.period_from_hint')}>
        {t('product.period_from')} <input type="date" value={from} onChange={(e) => onFrom(e.target.value)} />
      </label>
      <label>
        {t('product.period_to')} <input type="date" value={to} onChange={(e) => onTo(e.target.value)} />
      </label>
      <Button type="button" label={t('product.period_apply')} onClick={onApply} />
      {(from || to) && <Button type="button" text label={t('product.period_clear')} onClick={onClear} />}
    </div>
  );
}
