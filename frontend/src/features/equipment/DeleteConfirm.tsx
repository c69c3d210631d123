// The delete confirmation of the equipment screens: the question about the row and the note
// that the deletion cannot be undone.
import { useTranslation } from 'react-i18next';
import { ConfirmDialog } from '@/components/ConfirmDialog';

export interface DeleteConfirmProps<T> {
  row: T | null;
  question: (row: T) => string;
  onConfirm: (row: T) => void;
  onCancel: () => void;
}

export function DeleteConfirm<T>({ row, question, onConfirm, onCancel }: DeleteConfirmProps<T>) {
  const { t } = useTranslation();
  return (
    <ConfirmDialog
      open={row !== null}
      title={t('equipment.confirm_delete')}
      description={
        <>
          <p>{row !== null ? question(row) : ''}</p>
          <p>{t('equipment.irreversible')}</p>
        </>
      }
      confirmLabel={t('control.delete')}
      cancelLabel={t('control.cancel')}
      confirmSeverity="danger"
      onConfirm={() => row !== null && onConfirm(row)}
      onCancel={onCancel}
    />
  );
}
