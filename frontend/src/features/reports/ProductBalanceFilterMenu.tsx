// The product balance report's filter menu: the movement kinds and one category, with their reset.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { MOVEMENT_KINDS, type MovementKind } from '@/features/reports/productReportModel';

export interface ProductBalanceFilterMenuProps {
  kinds: ReadonlySet<MovementKind>;
  groupId: string | null;
  categories: { id: string; name: string }[];
  onKind: (kind: MovementKind) => void;
  onCategory: (groupId: string | null) => void;
  onReset: () => void;
}

export function ProductBalanceFilterMenu({ kinds, groupId, categories, onKind, onCategory, onReset }: ProductBalanceFilterMenuProps) {
  const { t } = useTranslation();
  return (
    <div className="kv-filter-menu" data-testid="product-filter-menu">
      <h4>{t('product_movement.movement_type')}</h4>
      {MOVEMENT_KINDS.map((k) => (
        <label key={k} className="kv-inline">
          <input type="checkbox" checked={kinds.has(k)} onChange={() => onKind(k)} />
          {t(`product_movement.kind.${k}`)}
        </label>
      ))}
      <h4>{t('product_movement.category')}</h4>
      {categories.map((c) => (
        <label key={c.id} className="kv-inline">
          <input type="radio" name="product-category" checked={groupId === c.id} onClick={() => onCategory(groupId === c.id ? null : c.id)} readOnly />
          {c.name}
        </label>
      ))}
      {(kinds.size > 0 || groupId) && <Button type="button" text size="small" label={t('product_movement.reset_filters')} onClick={onReset} />}
    </div>
  );
}
