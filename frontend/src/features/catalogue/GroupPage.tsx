// The group screen: the groups with their type, parent, mark and discounts.
import { useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import { type Column } from '@/components/EntityTable';
import { useEntityForm } from '@/components/EntityForm';
import type { GroupDTO, GroupEntity, GroupType } from '@/api/records';
import { useGroupStore, useMarkStore } from '@/features/catalogue/stores';
import { useDiscountStore } from '@/features/discounts/store';
import { filterGroups } from '@/features/catalogue/referenceFilters';
import { R, ReferenceScreen, TextField, SelectField, selectFilter, badge } from '@/features/catalogue/referenceScreen';

const GROUP_TYPES: GroupType[] = ['No', 'Client', 'Product', 'Idcard'];

const groupSchema = z.object({
  name: z.string().trim().min(1, `${R}.group.name_required`),
  group_type: z.enum(['No', 'Client', 'Product', 'Idcard']),
  parent_id: z.string(),
  mark_id: z.string(),
  discount_ids: z.array(z.string()),
});
type GroupForm = z.infer<typeof groupSchema>;

function GroupFields() {
  const { t } = useTranslation();
  const { register } = useEntityForm<GroupForm>();
  const groups = useGroupStore((s) => s.items);
  const marks = useMarkStore((s) => s.items);
  const discounts = useDiscountStore((s) => s.items);
  const none = { value: '', label: t(`${R}.common.none`) };
  return (
    <>
      <TextField<GroupForm> name="name" label={`${R}.common.name`} />
      <SelectField<GroupForm>
        name="group_type"
        label={`${R}.group.type`}
        placeholder={`${R}.group.type_placeholder`}
        options={GROUP_TYPES.map((v) => ({ value: v, label: t(`${R}.group.types.${v}`) }))}
      />
      <SelectField<GroupForm>
        name="parent_id"
        label={`${R}.group.parent`}
        options={[none, ...groups.map((g) => ({ value: String(g.id), label: g.name }))]}
      />
      <SelectField<GroupForm>
        name="mark_id"
        label={`${R}.group.mark`}
        options={[none, ...marks.map((m) => ({ value: String(m.id), label: m.name }))]}
      />
      <fieldset className="kv-field kv-multi">
        <legend>{t(`${R}.group.discounts`)}</legend>
        {discounts.map((d) => (
          <label key={String(d.id)} className="kv-check-line">
            <input type="checkbox" value={String(d.id)} {...register('discount_ids')} />
            <span>{`${d.name} · ${Number(d.value)}`}</span>
          </label>
        ))}
      </fieldset>
    </>
  );
}

export function GroupPage() {
  const { t } = useTranslation();
  const groups = useGroupStore((s) => s.items);
  const loadMarks = useMarkStore((s) => s.load);
  const loadDiscounts = useDiscountStore((s) => s.load);
  useEffect(() => {
    loadMarks().catch(() => undefined);
    loadDiscounts().catch(() => undefined);
  }, [loadMarks, loadDiscounts]);
  const columns = useMemo<Column<GroupEntity>[]>(
    () => [
      { key: 'name', header: t(`${R}.common.name`), accessor: 'name' },
      { key: 'group_type', header: t(`${R}.group.type`), accessor: 'group_type', render: (r) => badge(t(`${R}.group.types.${r.group_type}`)) },
      { key: 'mark', header: t(`${R}.group.mark`), accessor: (r) => r.mark?.name ?? '', render: (r) => (r.mark ? badge(r.mark.name, 'kv-outlined') : t(`${R}.common.none`)) },
      {
        key: 'parent', header: t(`${R}.group.parent`),
        accessor: (r) => (r.parent_id ? (groups.find((g) => g.id === r.parent_id)?.name ?? '') : t(`${R}.group.root`)),
      },
      { key: 'discounts', header: t(`${R}.group.discounts`), accessor: (r) => r.discounts.length, render: (r) => badge(r.discounts.length) },
    ],
    [t, groups],
  );
  return (
    <ReferenceScreen<GroupEntity, GroupDTO, GroupForm>
      area="group"
      title="menu.dictionary.groups"
      store={useGroupStore}
      columns={columns}
      filterFields={[
        {
          key: 'type', label: `${R}.group.type`,
          component: selectFilter(GROUP_TYPES.map((v) => ({ value: v, label: t(`${R}.group.types.${v}`) })), t(`${R}.common.all`)),
        },
      ]}
      applyFilters={(rows, search, f) => filterGroups(rows, { search, type: f.type as string | undefined })}
      schema={groupSchema}
      toForm={(row) => ({
        name: row?.name ?? '',
        group_type: row?.group_type ?? 'Client',
        parent_id: row?.parent_id ?? '',
        mark_id: row?.mark?.id ?? '',
        discount_ids: row ? row.discounts.map((d) => String(d.id)) : [],
      })}
      toDto={(v, row) => ({
        id: row?.id ?? null,
        name: v.name,
        group_type: v.group_type,
        parent_id: v.parent_id || null,
        mark_id: v.mark_id || null,
        discount_ids: v.discount_ids,
      })}
      form={<GroupFields />}
    />
  );
}

