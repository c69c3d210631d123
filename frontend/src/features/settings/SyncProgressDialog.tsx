// The progress of the first synchronisation after pairing, then its figures and conflicts.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { useSyncStore } from '@/stores/syncStore';

export function ProgressDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const { progress, result, conflicts } = useSyncStore();
  const done = result as { pushed?: number; pulled?: number; conflicts?: number } | null;
  const phaseKey = ['scan', 'pull', 'push'].includes(progress?.phase ?? '') ? `sync_settings.phase_${progress?.phase}` : 'sync_settings.phase_connecting';
  const total = progress?.total ?? 0;
  const percent = total > 0 ? Math.round(((progress?.done ?? 0) * 100) / total) : 10;
  const shown = (conflicts as { entity_type?: string; entity_id?: string }[]).slice(0, 5);
  return (
    <Dialog
      visible={open}
      onHide={onClose}
      header={done ? t('sync_settings.progress_done') : t('sync_settings.progress_title')}
      modal
      data-testid="sync-progress"
    >
      <p>{done ? t('sync_settings.progress_done_text') : t('sync_settings.progress_running_text')}</p>
      {!done && (
        <div>
          <div>{t(phaseKey)}</div>
          {total > 0 && (
            <div>
              {progress?.done ?? 0} / {total}
            </div>
          )}
          <progress max={100} value={percent} />
          {progress?.entity_type && <code>{progress.entity_type}</code>}
        </div>
      )}
      {done && (
        <div className="kv-tiles">
          <div>
            {t('sync_settings.pushed')}: {done.pushed ?? 0}
          </div>
          <div>
            {t('sync_settings.pulled')}: {done.pulled ?? 0}
          </div>
          <div className={(done.conflicts ?? 0) > 0 ? 'kv-warning' : ''}>
            {t('sync_settings.conflicts')}: {done.conflicts ?? 0}
          </div>
        </div>
      )}
      {conflicts.length > 0 && (
        <div>
          <p>{t('sync_settings.conflicts_intro')}</p>
          <ul>
            {shown.map((c, i) => (
              <li key={i}>
                {c.entity_type} · {(c.entity_id ?? '').slice(0, 8)}
              </li>
            ))}
          </ul>
          {conflicts.length > 5 && <p>{t('sync_settings.more_conflicts', { count: conflicts.length - 5 })}</p>}
        </div>
      )}
      {!done && <small className="kv-muted">{t('sync_settings.background_hint')}</small>}
      <div className="kv-form-buttons">
        <Button type="button" label={done ? t('sync_settings.done') : t('sync_settings.close')} onClick={onClose} />
      </div>
    </Dialog>
  );
}
