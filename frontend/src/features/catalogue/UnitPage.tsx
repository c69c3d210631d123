// The unit screen: the units of measure with their short names.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import { type Column } from '@/components/EntityTable';
import { translate } from '@/i18n';
import type { UnitDTO, UnitEntity } from '@/api/records';
import { useUnitStore } from '@/features/catalogue/stores';
import { filterUnits } from '@/features/catalogue/referenceFilters';
import { R, ReferenceScreen, TextField, selectFilter, badge } from '@/features/catalogue/referenceScreen';

const unitSchema = z.object({
  name: z.string().trim().min(1, `${R}.unit.name_required`),
  short_name: z.string().trim().min(1, `${R}.unit.short_name_required`).max(10, `${R}.tax.max_10`),
});
type UnitForm = z.infer<typeof unitSchema>;

export function UnitPage() {
  const { t } = useTranslation();
  const columns = useMemo<Column<UnitEntity>[]>(
    () => [
      { key: 'name', header: t(`${R}.common.name`), accessor: 'name' },
      { key: 'short_name', header: t(`${R}.unit.short_name`), accessor: 'short_name', align: 'center', render: (r) => badge(r.short_name, 'kv-outlined') },
    ],
    [t],
  );
  const categories = (['volume', 'weight', 'length', 'other'] as const).map((v) => ({ value: v, label: t(`${R}.unit.categories.${v}`) }));
  return (
    <ReferenceScreen<UnitEntity, UnitDTO, UnitForm>
      area="unit"
      title="menu.dictionary.units"
      store={useUnitStore}
      columns={columns}
      filterFields={[{ key: 'category', label: `${R}.unit.category`, component: selectFilter(categories, t(`${R}.common.all`)) }]}
      applyFilters={(rows, search, f) => filterUnits(rows, { search, category: f.category as string | undefined })}
      schema={unitSchema}
      toForm={(row) => ({ name: row?.name ?? '', short_name: row?.short_name ?? '' })}
      toDto={(v, row) => ({ id: row?.id ?? null, ...v })}
      repeats={(v, row, units) => {
        const same = (a: string, b: string) => a.trim().toLocaleLowerCase() === b.trim().toLocaleLowerCase();
        const other = units.find((u) => u.id !== row?.id && (same(u.name, v.name) || same(u.short_name, v.short_name)));
        return other ? translate(`${R}.unit.exists`, { name: other.name, short_name: other.short_name }) : null;
      }}
      form={
        <>
          <TextField<UnitForm> name="name" label={`${R}.common.name`} placeholder={`${R}.unit.name_placeholder`} />
          <TextField<UnitForm>
            name="short_name"
            label={`${R}.unit.short_name`}
            placeholder={`${R}.unit.short_name_placeholder`}
            hint={`${R}.unit.short_name_hint`}
            maxLength={10}
            mono
          />
        </>
      }
    />
  );
}

