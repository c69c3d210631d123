// The reference screens of the catalogue: taxes, groups, units and marks. One pattern: the
// loaded list filtered locally, a form dialog for add and edit, single and bulk deletion.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { z, type ZodType } from 'zod';
import type { DefaultValues, FieldValues, Path } from 'react-hook-form';
import type { StoreApi, UseBoundStore } from 'zustand';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable, type Column } from '@/components/EntityTable';
import { EntityForm, useEntityForm } from '@/components/EntityForm';
import { FilterDialog, type FilterField, type FilterValues } from '@/components/FilterDialog';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import type { ListState, WithId } from '@/stores/listStore';
import type { GroupDTO, GroupEntity, GroupType, MarkDTO, MarkEntity, OrderType, TaxDTO, TaxEntity, UnitDTO, UnitEntity } from '@/api/records';
import { useGroupStore, useMarkStore, useTaxStore, useUnitStore } from '@/features/catalogue/stores';
import { useDiscountStore } from '@/features/discounts/store';
import { dayText, dayToUtcText, filterGroups, filterMarks, filterTaxes, filterUnits, localDay } from '@/features/catalogue/referenceFilters';

const R = 'reference';

// ---- The shared pattern

interface Named extends WithId {
  name: string;
}

interface ReferenceScreenProps<T extends Named, D, F extends FieldValues> {
  area: 'tax' | 'group' | 'unit' | 'mark';
  title: string;
  store: UseBoundStore<StoreApi<ListState<T, D>>>;
  columns: Column<T>[];
  filterFields: FilterField[];
  applyFilters: (rows: T[], search: string, filters: FilterValues) => T[];
  schema: ZodType<F>;
  toForm: (row: T | null) => DefaultValues<F>;
  toDto: (values: F, row: T | null) => D;
  form: ReactNode;
  /** The text refusing a record that repeats another one of the list, or null. */
  repeats?: (values: F, row: T | null, items: T[]) => string | null;
}

function ReferenceScreen<T extends Named, D, F extends FieldValues>(p: ReferenceScreenProps<T, D, F>) {
  const { t } = useTranslation();
  const { items, loading, load, save, remove } = p.store();
  const [search, setSearch] = useState('');
  const [filters, setFilters] = useState<FilterValues>({});
  const [showFilters, setShowFilters] = useState(false);
  const [editing, setEditing] = useState<{ row: T | null } | null>(null);
  const deleting = useDeleteWithConfirm<T>((row) => confirmDelete(row));
  const [selected, setSelected] = useState<T[]>([]);
  const [bulk, setBulk] = useState(false);

  useEffect(() => {
    load().catch((e: unknown) => showErrorToast(failureText(e)));
  }, [load]);

  const rows = useMemo(() => p.applyFilters(items, search, filters), [p, items, search, filters]);
  const initial = useMemo(() => (editing ? p.toForm(editing.row) : undefined), [p, editing]);

  const onSave = async (values: F) => {
    const row = editing?.row ?? null;
    try {
      const repeated = p.repeats?.(values, row, items) ?? null;
      if (repeated) throw new Error(repeated);
      await save(p.toDto(values, row));
      showSuccessToast(row ? 'success.data_updated' : 'success.data_created');
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  const removeOne = async (row: T) => {
    if (row.id === undefined || row.id === null) return;
    await remove(row.id);
  };
  const confirmDelete = async (row: T) => {
    try {
      await removeOne(row);
      showSuccessToast(`${R}.common.data_deleted`);
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  const confirmBulk = async () => {
    setBulk(false);
    try {
      for (const row of selected) await removeOne(row);
      showSuccessToast(`${R}.common.data_deleted`);
    } catch (e) {
      showErrorToast(failureText(e));
    }
    setSelected([]);
  };

  const active = Object.keys(filters).length > 0;
  return (
    <div className="kv-screen" data-testid={`${p.area}-screen`}>
      <PageHeader
        title={p.title}
        hasActiveFilters={active}
        onShowFilters={() => setShowFilters(true)}
        clearFilters={() => setFilters({})}
        onAdd={() => setEditing({ row: null })}
        selectedCount={selected.length}
        onBulkDelete={() => setBulk(true)}
        searchValue={search}
        onSearchChange={setSearch}
        searchPlaceholderKey={`${R}.${p.area}.search`}
      />
      <EntityTable
        data={rows}
        columns={p.columns}
        loading={loading}
        selectable
        onSelectionChange={setSelected}
        pageSize={25}
        rowKey={(row, i) => String(row.id ?? i)}
        onEdit={(row) => setEditing({ row })}
        onDelete={deleting.ask}
      />
      <FilterDialog
        open={showFilters}
        onClose={() => setShowFilters(false)}
        onApply={setFilters}
        initialFilters={filters}
        fields={p.filterFields}
      />
      <EntityForm<F>
        visible={editing !== null}
        onHide={() => setEditing(null)}
        header={t(`${R}.${p.area}.${editing?.row ? 'edit' : 'add'}`)}
        schema={p.schema}
        initialData={initial}
        onSave={onSave}
      >
        {p.form}
      </EntityForm>
      <DeleteConfirmDialog
        state={deleting}
        title={t(`${R}.common.confirm_delete`)}
        question={(row) => (
          <>
            <p>{t(`${R}.${p.area}.delete_question`, { name: row.name ?? '' })}</p>
            <p>{t(`${R}.common.irreversible`)}</p>
          </>
        )}
      />
      <ConfirmDialog
        open={bulk}
        title={t(`${R}.common.confirm_bulk_delete`)}
        description={
          <>
            <p>{t(`${R}.common.bulk_delete_question`)}</p>
            <p>{t(`${R}.common.irreversible`)}</p>
          </>
        }
        confirmLabel={`${t('control.delete')} (${selected.length})`}
        cancelLabel={t('control.cancel')}
        confirmSeverity="danger"
        onConfirm={() => void confirmBulk()}
        onCancel={() => setBulk(false)}
      />
    </div>
  );
}

// ---- Form fields

function FieldError({ name }: { name: string }) {
  const { t } = useTranslation();
  const { formState } = useEntityForm();
  const message = formState.errors[name]?.message;
  return typeof message === 'string' ? <small className="kv-field-error">{t(message)}</small> : null;
}

function TextField<F extends FieldValues>({ name, label, placeholder, hint, maxLength, mono }: {
  name: Path<F>;
  label: string;
  placeholder?: string;
  hint?: string;
  maxLength?: number;
  mono?: boolean;
}) {
  const { t } = useTranslation();
  const { register } = useEntityForm<F>();
  return (
    <label className="kv-field">
      <span>{t(label)}</span>
      <input
        className={`p-inputtext${mono ? ' kv-mono' : ''}`}
        {...register(name)}
        placeholder={placeholder ? t(placeholder) : undefined}
        maxLength={maxLength}
        autoComplete="off"
      />
      {hint && <small className="kv-muted">{t(hint)}</small>}
      <FieldError name={name} />
    </label>
  );
}

function SelectField<F extends FieldValues>({ name, label, placeholder, options }: {
  name: Path<F>;
  label: string;
  placeholder?: string;
  options: { value: string; label: string }[];
}) {
  const { t } = useTranslation();
  const { register } = useEntityForm<F>();
  return (
    <label className="kv-field">
      <span>{t(label)}</span>
      <select className="p-inputtext" {...register(name)}>
        {placeholder && (
          <option value="" disabled>
            {t(placeholder)}
          </option>
        )}
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <FieldError name={name} />
    </label>
  );
}

function selectFilter(options: { value: string; label: string }[], placeholder?: string) {
  return (
    <select className="p-inputtext">
      <option value="">{placeholder ?? ''}</option>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

const badge = (text: ReactNode, tone = '') => <span className={`kv-badge ${tone}`}>{text}</span>;

// ---- Taxes

const TAX_ORDER_TYPES: OrderType[] = ['Income', 'Outcome', 'Sale', 'SaleDispenser', 'Returns'];

const taxSchema = z.object({
  name: z.string().trim().min(1, `${R}.tax.name_required`),
  short_name: z.string().trim().min(1, `${R}.tax.short_name_required`).max(10, `${R}.tax.max_10`),
  rate: z.coerce.number().min(0, `${R}.tax.rate_min`).max(100, `${R}.tax.rate_max`),
  d_begin: z.string().min(1),
  order_type: z.enum(['Income', 'Outcome', 'Sale', 'SaleDispenser', 'ContractSaleDispenser', 'Returns', 'WriteOff']),
  is_inclusive: z.boolean(),
});
type TaxForm = z.infer<typeof taxSchema>;

function TaxFields() {
  const { t } = useTranslation();
  const { register } = useEntityForm<TaxForm>();
  return (
    <>
      <TextField<TaxForm> name="name" label={`${R}.common.name`} placeholder={`${R}.tax.name_placeholder`} />
      <TextField<TaxForm> name="short_name" label={`${R}.tax.short_name`} placeholder={`${R}.tax.short_name_placeholder`} maxLength={10} />
      <label className="kv-field">
        <span>{t(`${R}.tax.rate`)}</span>
        <span className="kv-input-suffix">
          <input className="p-inputtext" type="number" min={0} max={100} step={0.01} placeholder={t(`${R}.tax.rate_placeholder`)} {...register('rate')} />
          <span>%</span>
        </span>
        <FieldError name="rate" />
      </label>
      <label className="kv-field">
        <span>{t(`${R}.tax.d_begin`)}</span>
        <input className="p-inputtext" type="date" placeholder={t(`${R}.tax.date_placeholder`)} {...register('d_begin')} />
      </label>
      <SelectField<TaxForm>
        name="order_type"
        label={`${R}.tax.order_type`}
        placeholder={`${R}.tax.order_type_placeholder`}
        options={TAX_ORDER_TYPES.map((v) => ({ value: v, label: t(`${R}.tax.order_types.${v}`) }))}
      />
      <label className="kv-field kv-switch-field">
        <input type="checkbox" {...register('is_inclusive')} />
        <span>{t(`${R}.tax.inclusive`)}</span>
        <small className="kv-muted">{t(`${R}.tax.inclusive_hint`)}</small>
      </label>
    </>
  );
}

export function TaxPage() {
  const { t } = useTranslation();
  const columns = useMemo<Column<TaxEntity>[]>(
    () => [
      {
        key: 'name', header: t(`${R}.common.name`), accessor: 'name',
        render: (r) => (
          <span>
            <span>{r.name}</span>
            <br />
            <small className="kv-muted">{r.short_name}</small>
          </span>
        ),
      },
      { key: 'short_name', header: t(`${R}.tax.short_name`), accessor: 'short_name', render: (r) => badge(r.short_name, 'kv-outlined kv-mono') },
      { key: 'rate', header: t(`${R}.tax.rate`), accessor: (r) => Number(r.rate), render: (r) => badge(`${Number(r.rate)}%`) },
      {
        key: 'is_inclusive', header: t(`${R}.tax.inclusive`), accessor: 'is_inclusive',
        render: (r) =>
          r.is_inclusive ? (
            <span className="kv-positive"><i className="pi pi-check" /> {t(`${R}.tax.included`)}</span>
          ) : (
            <span className="kv-negative"><i className="pi pi-times" /> {t(`${R}.tax.excluded`)}</span>
          ),
      },
      { key: 'd_begin', header: t(`${R}.tax.d_begin`), accessor: 'd_begin', render: (r) => dayText(r.d_begin) },
    ],
    [t],
  );
  const all = t(`${R}.common.all`);
  return (
    <ReferenceScreen<TaxEntity, TaxDTO, TaxForm>
      area="tax"
      title="menu.dictionary.taxes"
      store={useTaxStore}
      columns={columns}
      filterFields={[
        { key: 'rateFrom', label: `${R}.tax.rate_from`, component: <input className="p-inputtext" type="number" /> },
        { key: 'rateTo', label: `${R}.tax.rate_to`, component: <input className="p-inputtext" type="number" /> },
        {
          key: 'kind', label: `${R}.tax.kind`,
          component: selectFilter([{ value: 'inclusive', label: t(`${R}.tax.included`) }, { value: 'exclusive', label: t(`${R}.tax.excluded`) }], all),
        },
        {
          key: 'status', label: `${R}.tax.status`,
          component: selectFilter([{ value: 'active', label: t(`${R}.tax.active`) }, { value: 'pending', label: t(`${R}.tax.pending`) }], all),
        },
      ]}
      applyFilters={(rows, search, f) =>
        filterTaxes(rows, {
          search,
          rateFrom: f.rateFrom === undefined ? undefined : Number(f.rateFrom),
          rateTo: f.rateTo === undefined ? undefined : Number(f.rateTo),
          kind: f.kind as 'inclusive' | 'exclusive' | undefined,
          status: f.status as 'active' | 'pending' | undefined,
        })
      }
      schema={taxSchema}
      toForm={(row) =>
        row
          ? { name: row.name, short_name: row.short_name, rate: Number(row.rate), d_begin: localDay(row.d_begin), order_type: row.order_type, is_inclusive: row.is_inclusive }
          : { name: '', short_name: '', rate: 0, d_begin: localDay(new Date()), order_type: 'Sale', is_inclusive: false }
      }
      toDto={(v, row) => ({ id: row?.id ?? null, ...v, d_begin: dayToUtcText(v.d_begin) })}
      form={<TaxFields />}
    />
  );
}

// ---- Groups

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

// ---- Units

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

// ---- Marks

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
