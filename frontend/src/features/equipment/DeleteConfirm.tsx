// The delete confirmation of the equipment screens: the question about the row and the note
// that the deletion cannot be undone.
import { useTranslation } from 'react-i18next';
import { DeleteConfirmDialog, type DeleteWithConfirm } from '@/components/DeleteWithConfirm';

export interface DeleteConfirmProps<T> {
  state: DeleteWithConfirm<T>;
  question: (row: T) => string;
}

export function DeleteConfirm<T>({ state, question }: DeleteConfirmProps<T>) {
  const { t } = useTranslation();
  return (
    <DeleteConfirmDialog
      state={state}
      title={t('equipment.confirm_delete')}
      question={(row) => (
        <>
          <p>{question(row)}</p>
          <p>{t('equipment.irreversible')}</p>
        </>
      )}
    />
  );
}
