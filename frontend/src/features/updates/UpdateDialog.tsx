// The update dialog and the entry that opens it (the sidebar's user menu and the More screen):
// the flow's state in words, the offered version with its notes, the progress, the failure.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import { ProgressBar } from 'primereact/progressbar';
import { showErrorToast } from '@/app/toast';
import { UpdateFlow, closable, failureText, shownProgress, updateFailureWords, type UpdateFlowState, type UpdateState } from '@/features/updates/updateFlow';
import '@/kit-theme/kit-overlay.css';
import '@/features/updates/updates.css';

const TITLE: Record<UpdateState, string> = {
  idle: 'update.title',
  checking: 'update.checking_title',
  available: 'update.available_title',
  'not-available': 'update.not_available_title',
  downloading: 'update.downloading_title',
  installing: 'update.installing_title',
  completed: 'update.completed_title',
  error: 'update.error_title',
};

const ICON: Record<UpdateState, string> = {
  idle: 'pi pi-download',
  checking: 'pi pi-sync pi-spin',
  available: 'pi pi-download kv-update-ready',
  'not-available': 'pi pi-check-circle',
  downloading: 'pi pi-download kv-pulse',
  installing: 'pi pi-download kv-pulse',
  completed: 'pi pi-check-circle',
  error: 'pi pi-exclamation-triangle',
};

export interface UpdateDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  flow: UpdateFlowState;
  onConfirm: () => void;
  onCancel: () => void;
}

export function UpdateDialog({ open, onOpenChange, flow, onConfirm, onCancel }: UpdateDialogProps) {
  const { t } = useTranslation();
  const { state, info, error } = flow;
  const progress = shownProgress(flow.progress);
  const version = info?.version ?? '';
  const description = (() => {
    switch (state) {
      case 'available':
        return info ? t('update.available_description', { version }) : t('update.available_description_generic');
      case 'downloading':
        return t('update.downloading_description', { version, progress });
      case 'completed':
        return t('update.completed_description', { version });
      case 'error':
        return error || t('update.error_generic');
      default:
        return t(`update.${state.replace('-', '_')}_description`);
    }
  })();
  const buttons = state === 'available' || state === 'not-available' || state === 'error';
  return (
    <Dialog
      visible={open}
      onHide={() => {
        if (closable(state)) onOpenChange(false);
      }}
      closable={closable(state)}
      closeOnEscape={closable(state)}
      dismissableMask={closable(state)}
      modal
      className="kv-update-dialog"
      style={{ width: 'min(32rem, 95vw)' }}
      header={
        <span className="kv-update-title">
          <i className={ICON[state]} aria-hidden="true" /> {t(TITLE[state])}
        </span>
      }
      pt={{ root: { 'data-testid': 'update-dialog', 'data-state': state } as Record<string, string> }}
    >
      {state !== 'error' && <p data-testid="update-description">{description}</p>}
      {state === 'available' && info && (
        <div className="kv-update-info">
          <div>Version: {info.version}</div>
          <div>Released: {info.date}</div>
          {info.body.trim() && (
            <div className="kv-update-notes" style={{ maxHeight: '12rem', overflowY: 'auto', whiteSpace: 'pre-wrap' }}>
              {info.body}
            </div>
          )}
        </div>
      )}
      {/* The bar stands where its figure says: the library's width animation, restarted at every
          figure of a download, trailed the figure by most of the bar. */}
      {(state === 'downloading' || state === 'installing') && (
        <div className="kv-update-progress">
          <ProgressBar value={progress} showValue={false} pt={{ value: { style: { transition: 'none' } } }} />
          <div data-testid="update-progress">{progress}%</div>
        </div>
      )}
      {state === 'error' && (
        <div className="kv-alert kv-alert-error" role="alert" data-testid="update-error">
          {description}
        </div>
      )}
      {state === 'not-available' && <div className="kv-alert">{t('update.up_to_date')}</div>}
      {buttons && (
        <div className="kv-form-buttons">
          <Button type="button" outlined data-testid="update-cancel" label={state === 'error' ? t('common.close') : t('control.cancel')} onClick={onCancel} />
          {state === 'available' && <Button type="button" icon="pi pi-download" label={t('update.install_now')} onClick={onConfirm} />}
        </div>
      )}
    </Dialog>
  );
}

/** The flow of one hosting screen, with its state as React state. */
export function useUpdateFlow(): { flow: UpdateFlow; state: UpdateFlowState } {
  const flow = useMemo(() => new UpdateFlow(), []);
  const state = useSyncExternalStore(
    (l) => flow.subscribe(l),
    () => flow.state,
  );
  return { flow, state };
}

/** The entry that opens the dialog and runs the check; `toastOnFailure` for the More screen. */
export function UpdateEntry({ label, className, toastOnFailure = false }: { label: string; className?: string; toastOnFailure?: boolean }) {
  const { flow, state } = useUpdateFlow();
  const [open, setOpen] = useState(false);
  useEffect(() => () => flow.reset(), [flow]);
  const start = () => {
    setOpen(true);
    flow.check().catch((e: unknown) => {
      if (toastOnFailure) showErrorToast(updateFailureWords(failureText(e, '')));
    });
  };
  const cancel = () => {
    flow.reset();
    setOpen(false);
  };
  return (
    <>
      <button type="button" className={className ?? 'kv-link-button'} data-testid="check-for-updates" onClick={start}>
        <i className="pi pi-download" aria-hidden="true" /> {label}
      </button>
      <UpdateDialog
        open={open}
        onOpenChange={setOpen}
        flow={state}
        onConfirm={() => void flow.install().catch((e: unknown) => console.error('Failed to install update:', e))}
        onCancel={cancel}
      />
    </>
  );
}
