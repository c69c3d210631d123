// The shared pattern of the catalogue's reference screens (taxes, groups, units, marks): the
// loaded list filtered locally, a form dialog for add and edit, single and bulk deletion; and the
// form fields they share.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { type ZodType } from 'zod';
import type { DefaultValues, FieldValues, Path } from 'react-hook-form';
import type { StoreApi, UseBoundStore } from 'zustand';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable, type Column } from '@/components/EntityTable';
import { EntityForm, useEntityForm } from '@/components/EntityForm';
import { FilterDialog, type FilterField, type FilterValues } from '@/components/FilterDialog';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import type { ListState, WithId } from '@/stores/listStore';

export const R = 'reference';

// ---- The shared pattern

export interface Named extends WithId {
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

export function ReferenceScreen<T extends Named, D, F extends FieldValues>(p: ReferenceScreenProps<T, D, F>) {
  const { t } = useTranslation();
  const { items, loading, load, save, remove } = p.store();
  const [search, setSearch] = useState('');
  const [filters, setFilters] = useState<FilterValues>({});
  const [showFilters, setShowFilters] = useState(false);
  const [editing, setEditing] = useState<{ row: T | null } | null>(null);
  const deleting = useDeleteWithConfirm<T>((row) => confirmDelete(row));
  const [selected, setSelected] = useState<T[]>([]);
  const bulkDeleting = useDeleteWithConfirm<T[]>((chosen) => confirmBulk(chosen));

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
  const confirmBulk = async (chosen: T[]) => {
    try {
      for (const row of chosen) await removeOne(row);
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
        onBulkDelete={() => bulkDeleting.ask(selected)}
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
      <DeleteConfirmDialog
        state={bulkDeleting}
        title={t(`${R}.common.confirm_bulk_delete`)}
        question={() => (
          <>
            <p>{t(`${R}.common.bulk_delete_question`)}</p>
            <p>{t(`${R}.common.irreversible`)}</p>
          </>
        )}
      />
    </div>
  );
}

// ---- Form fields

export function FieldError({ name }: { name: string }) {
  const { t } = useTranslation();
  const { formState } = useEntityForm();
  const message = formState.errors[name]?.message;
  return typeof message === 'string' ? <small className="kv-field-error">{t(message)}</small> : null;
}

export function TextField<F extends FieldValues>({ name, label, placeholder, hint, maxLength, mono }: {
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

export function SelectField<F extends FieldValues>({ name, label, placeholder, options }: {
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

export function selectFilter(options: { value: string; label: string }[], placeholder?: string) {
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

export const badge = (text: ReactNode, tone = '') => <span className={`kv-badge ${tone}`}>{text}</span>;

