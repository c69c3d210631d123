// The list-and-form screen of an equipment table (ports, tanks, cameras): loads on opening, a
// header with add and search, the table with edit and delete, the delete confirmation and the
// form dialog. Each table gives its columns, form fields, schema and texts.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { StoreApi, UseBoundStore } from 'zustand';
import type { DefaultValues, FieldValues } from 'react-hook-form';
import type { ZodType } from 'zod';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable, type Column } from '@/components/EntityTable';
import { EntityForm } from '@/components/EntityForm';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { DeleteConfirm } from '@/features/equipment/DeleteConfirm';
import type { ListState, WithId } from '@/stores/listStore';

export interface ListScreenProps<T extends WithId, D extends FieldValues> {
  title: string;
  addText: string;
  editText: string;
  searchPlaceholder: string;
  store: UseBoundStore<StoreApi<ListState<T, D>>>;
  columns: Column<T>[];
  /** Whether the row matches the search text (lower case). */
  matches: (row: T, search: string) => boolean;
  schema: ZodType<D>;
  blank: DefaultValues<D>;
  toForm: (row: T) => DefaultValues<D>;
  fields: ReactNode;
  deleteQuestion: (row: T) => string;
  /** Called when the form opens (to refresh its choices). */
  onFormOpen?: () => void;
  /** The success text of a save (else "updated" or "created"). */
  savedText?: string;
  /** A failed save shows its text and closes the form (else the form stays open with it). */
  closeOnFailure?: boolean;
  /** Sees a failed save first; answers the failure the form shows. `close` closes the form. */
  onSaveFailure?: (error: unknown, record: D, close: () => void) => unknown;
}

export function ListScreen<T extends WithId, D extends FieldValues>(props: ListScreenProps<T, D>) {
  const { t } = useTranslation();
  const { store } = props;
  const items = store((s) => s.items);
  const loading = store((s) => s.loading);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<DefaultValues<D> | null>(null);
  const deleting = useDeleteWithConfirm<T>((row) => remove(row));

  useEffect(() => {
    store
      .getState()
      .load()
      .catch((e: unknown) => showErrorToast(failureText(e)));
  }, [store]);

  const rows = useMemo(() => {
    const s = search.trim().toLowerCase();
    return s ? items.filter((r) => props.matches(r, s)) : items;
  }, [items, search, props]);

  const open = (record: DefaultValues<D>) => {
    props.onFormOpen?.();
    setEditing(record);
  };
  const save = async (record: D) => {
    try {
      await store.getState().save(record);
    } catch (e) {
      const shown = props.onSaveFailure ? props.onSaveFailure(e, record, () => setEditing(null)) : e;
      if (!props.closeOnFailure) throw shown;
      showErrorToast(failureText(shown));
      return;
    }
    showSuccessToast(props.savedText ?? (editing && (editing as { id?: unknown }).id ? 'success.data_updated' : 'success.data_created'));
  };
  const remove = async (row: T) => {
    if (row.id === undefined || row.id === null) return;
    try {
      await store.getState().remove(row.id);
      showSuccessToast('equipment.data_deleted');
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };

  return (
    <div className="kv-page">
      <PageHeader
        title={props.title}
        addButtonText={props.addText}
        onAdd={() => open(props.blank)}
        showFilters={false}
        searchValue={search}
        onSearchChange={setSearch}
        searchPlaceholderKey={props.searchPlaceholder}
      />
      <EntityTable
        data={rows}
        columns={props.columns}
        loading={loading}
        pageSize={25}
        onEdit={(row) => open(props.toForm(row))}
        onDelete={deleting.ask}
        emptyMessage={t('message.no_data')}
      />
      <EntityForm<D>
        visible={editing !== null}
        onHide={() => setEditing(null)}
        header={t((editing as { id?: unknown } | null)?.id ? props.editText : props.addText)}
        schema={props.schema}
        initialData={editing ?? props.blank}
        onSave={save}
      >
        {props.fields}
      </EntityForm>
      <DeleteConfirm state={deleting} question={props.deleteQuestion} />
    </div>
  );
}
