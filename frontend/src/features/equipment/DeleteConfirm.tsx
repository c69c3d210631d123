// The delete confirmation of the equipment screens: the question about the row (or the chosen
// rows) and the note that the deletion cannot be undone.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { DeleteConfirmDialog, type DeleteWithConfirm } from '@/components/DeleteWithConfirm';

export interface DeleteConfirmProps<T> {
  state: DeleteWithConfirm<T>;
  question: (row: T) => string;
  /** "Confirm deletion" unless given. */
  title?: ReactNode;
}

export function DeleteConfirm<T>({ state, question, title }: DeleteConfirmProps<T>) {
  const { t } = useTranslation();
  return (
    <DeleteConfirmDialog
      state={state}
      title={title ?? t('equipment.confirm_delete')}
      question={(row) => (
        <>
          <p>{question(row)}</p>
          <p>{t('equipment.irreversible')}</p>
        </>
      )}
    />
  );
}
