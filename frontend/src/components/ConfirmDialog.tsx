// A modal confirmation: title, description, cancel first; dismissing counts as cancel.
import type { ReactNode } from 'react';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  description: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
  confirmSeverity?: 'danger' | 'success' | 'warning' | 'info';
}

export function ConfirmDialog({
  open, title, description, confirmLabel = 'OK', cancelLabel = 'Cancel', onConfirm, onCancel, confirmSeverity,
}: ConfirmDialogProps) {
  return (
    <Dialog
      visible={open}
      onHide={onCancel}
      header={title}
      modal
      dismissableMask
      closeOnEscape
      pt={{ root: { role: 'alertdialog', 'aria-describedby': 'kv-confirm-text' } }}
    >
      <div className="kv-confirm-text" id="kv-confirm-text">
        {description}
      </div>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={cancelLabel} onClick={onCancel} />
        <Button type="button" label={confirmLabel} severity={confirmSeverity} onClick={onConfirm} />
      </div>
    </Dialog>
  );
}
