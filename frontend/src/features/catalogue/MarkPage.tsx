// The mark screen: the product marks.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import { type Column } from '@/components/EntityTable';
import type { MarkDTO, MarkEntity } from '@/api/records';
import { useMarkStore } from '@/features/catalogue/stores';
import { filterMarks } from '@/features/catalogue/referenceFilters';
import { R, ReferenceScreen, TextField, selectFilter } from '@/features/catalogue/referenceScreen';

const markSchema = z.object({ name: z.string().trim().min(1, `${R}.mark.name_required`) });
type MarkForm = z.infer<typeof markSchema>;

export function MarkPage() {
  const { t } = useTranslation();
  const columns = useMemo<Column<MarkEntity>[]>(() => [{ key: 'name', header: t(`${R}.common.name`), accessor: 'name' }], [t]);
  const categories = (['premium', 'eco', 'standard', 'vip', 'other'] as const).map((v) => ({ value: v, label: t(`${R}.mark.categories.${v}`) }));
  return (
    <ReferenceScreen<MarkEntity, MarkDTO, MarkForm>
      area="mark"
      title="menu.dictionary.marks"
      store={useMarkStore}
      columns={columns}
      filterFields={[{ key: 'category', label: `${R}.mark.category`, component: selectFilter(categories, t(`${R}.common.all`)) }]}
      applyFilters={(rows, search, f) => filterMarks(rows, { search, category: f.category as string | undefined })}
      schema={markSchema}
      toForm={(row) => ({ name: row?.name ?? '' })}
      toDto={(v, row) => ({ id: row?.id ?? null, ...v })}
      form={<TextField<MarkForm> name="name" label={`${R}.common.name`} placeholder={`${R}.mark.name_placeholder`} hint={`${R}.mark.name_hint`} />}
    />
  );
}
