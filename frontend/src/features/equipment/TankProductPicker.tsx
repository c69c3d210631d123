// The tank form's product picker: the fuel and electricity products grouped by kind, searched by
// name and short name. Choosing one sets `product_id` and, while the tank's name is blank, puts
// the product's short name into it.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProductEntity } from '@/api/records';
import { useEntityForm } from '@/components/EntityForm';

export const TANK_PRODUCT_GROUPS = [
  { type: 'FuelLiquid', label: 'equipment.group_liquid', icon: '⛽' },
  { type: 'FuelGaseous', label: 'equipment.group_gaseous', icon: '🔥' },
  { type: 'Electricity', label: 'equipment.group_electricity', icon: '⚡' },
] as const;

export interface TankProductGroup {
  type: string;
  label: string;
  icon: string;
  products: ProductEntity[];
}

/** The products a tank may hold, grouped by kind (empty groups left out), matching the search. */
export function tankProductGroups(products: ProductEntity[], search: string): TankProductGroup[] {
  const s = search.trim().toLowerCase();
  const hit = (p: ProductEntity) => !s || p.name.toLowerCase().includes(s) || (p.short_name ?? '').toLowerCase().includes(s);
  return TANK_PRODUCT_GROUPS.map((g) => ({ ...g, products: products.filter((p) => p.product_type === g.type && hit(p)) })).filter(
    (g) => g.products.length > 0,
  );
}

/** The name a chosen product gives the tank: its short name while the name is blank. */
export function tankNameAfterChoice(name: string | null | undefined, product: ProductEntity): string {
  return name && name.trim() ? name : product.short_name;
}

export function TankProductPicker({ products }: { products: ProductEntity[] }) {
  const { t } = useTranslation();
  const { watch, setValue, getValues, formState } = useEntityForm();
  const [search, setSearch] = useState('');
  const chosen = watch('product_id') as string | null | undefined;
  const groups = useMemo(() => tankProductGroups(products, search), [products, search]);
  const current = products.find((p) => p.id === chosen);
  const error = formState.errors.product_id?.message;
  const choose = (p: ProductEntity) => {
    setValue('product_id', p.id ?? '', { shouldValidate: true, shouldDirty: true });
    setValue('name', tankNameAfterChoice(getValues('name') as string | null, p), { shouldValidate: true, shouldDirty: true });
  };
  return (
    <div className="kv-field" data-testid="tank-product-picker">
      <label htmlFor="f-product-search">{t('equipment.product')}</label>
      <div className="kv-muted">{current ? `${current.name} (${current.short_name})` : t('equipment.product_required')}</div>
      <input
        id="f-product-search"
        className="p-inputtext"
        value={search}
        placeholder={t('equipment.search_fuel')}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="kv-product-groups" role="listbox">
        {groups.length === 0 && <div className="kv-empty">{t('equipment.fuel_not_found')}</div>}
        {groups.map((g) => (
          <div key={g.type} role="group" aria-label={t(g.label)}>
            <div className="kv-product-group-title">
              {g.icon} {t(g.label)}
            </div>
            {g.products.map((p) => (
              <button
                type="button"
                role="option"
                aria-selected={p.id === chosen}
                key={p.id}
                className={`kv-product-choice${p.id === chosen ? ' kv-chosen' : ''}`}
                onClick={() => choose(p)}
              >
                <span>{p.name}</span>
                <small className="kv-muted">{p.short_name}</small>
              </button>
            ))}
          </div>
        ))}
      </div>
      {typeof error === 'string' && (
        <small className="kv-field-error" role="alert">
          {t(error)}
        </small>
      )}
    </div>
  );
}
