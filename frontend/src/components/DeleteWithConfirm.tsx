// Deleting a row after the operator confirms it: `useDeleteWithConfirm` holds the row asked
// about, `DeleteConfirmDialog` asks, and `DeleteWithConfirmButton` is the trash button of one row
// with its own question. Confirming closes the question before the deletion runs, so a second
// click cannot send the same deletion twice. A bulk deletion asks about the chosen rows as one
// (`useDeleteWithConfirm<Row[]>`); its button then reads "Delete (n)".
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { ConfirmDialog } from '@/components/ConfirmDialog';

export interface DeleteWithConfirm<T> {
  /** The row asked about, or null while no question is open. */
  row: T | null;
  ask: (row: T) => void;
  cancel: () => void;
  confirm: () => void;
}

/** The question's state; `onDelete` runs with the row once confirmed (its promise is not awaited). */
export function useDeleteWithConfirm<T>(onDelete: (row: T) => unknown): DeleteWithConfirm<T> {
  const [row, setRow] = useState<T | null>(null);
  return {
    row,
    ask: setRow,
    cancel: () => setRow(null),
    confirm: () => {
      setRow(null);
      if (row !== null) void onDelete(row);
    },
  };
}

export interface DeleteConfirmDialogProps<T> {
  state: DeleteWithConfirm<T>;
  title: ReactNode;
  /** What is asked about the row (a note that the deletion cannot be undone goes here too). */
  question: (row: T) => ReactNode;
  /** The confirming button's text, "Delete" unless given; for chosen rows it is followed by their number ("Delete (3)"). */
  confirmLabel?: string;
}

export function DeleteConfirmDialog<T>({ state, title, question, confirmLabel }: DeleteConfirmDialogProps<T>) {
  const { t } = useTranslation();
  const chosen = Array.isArray(state.row) ? ` (${state.row.length})` : '';
  return (
    <ConfirmDialog
      open={state.row !== null}
      title={title}
      description={state.row !== null ? question(state.row) : ''}
      confirmLabel={`${confirmLabel ?? t('control.delete')}${chosen}`}
      cancelLabel={t('control.cancel')}
      confirmSeverity="danger"
      onConfirm={state.confirm}
      onCancel={state.cancel}
    />
  );
}

export interface DeleteWithConfirmButtonProps<T> extends Omit<DeleteConfirmDialogProps<T>, 'state'> {
  row: T;
  onDelete: (row: T) => unknown;
}

/** The trash button of one row, asking before `onDelete` runs. */
export function DeleteWithConfirmButton<T>({ row, onDelete, title, question }: DeleteWithConfirmButtonProps<T>) {
  const { t } = useTranslation();
  const state = useDeleteWithConfirm(onDelete);
  return (
    <>
      <Button type="button" text icon="pi pi-trash" aria-label={t('control.delete')} onClick={() => state.ask(row)} />
      <DeleteConfirmDialog state={state} title={title} question={question} />
    </>
  );
}
