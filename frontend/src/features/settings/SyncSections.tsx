// The sections of the sync settings shown once the till is paired: the connection with the
// engine's controls, the sync state, and the danger zone.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import type { DeviceConfig } from '@/features/settings/deviceConfigApi';
import type { SyncStatus } from '@/stores/syncStore';
import { SettingsSection as Section } from '@/features/settings/SettingsSection';
import type { syncStateTone } from '@/features/settings/syncModel';
import { useSyncSetupStore, type DeviceDrop, type EngineAction } from '@/features/settings/syncSetupStore';
import { stateLabelKey } from '@/features/settings/syncParts';
import { formatDateTime } from '@/lib/format';

export function SyncConnection({ config, tone, fetchStatus }: {
  config: DeviceConfig;
  tone: ReturnType<typeof syncStateTone>;
  fetchStatus: () => Promise<void>;
}) {
  const { t } = useTranslation();
  const [forcing, setForcing] = useState(false);
  const engineAction = async (action: EngineAction, okKey: string, delay = 0) => {
    try {
      await useSyncSetupStore.getState().engine(action);
      showSuccessToast(okKey);
      setTimeout(() => void fetchStatus(), delay);
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  return (
    <Section title={t('sync_settings.connection')} description={t('sync_settings.connection_description')} testId="sync-connection">
      {config.server_url ? (
        <>
          <dl>
            <dt>{t('sync_settings.server')}</dt>
            <dd data-testid="sync-server-url">{config.server_url}</dd>
            {config.company_name && (
              <>
                <dt>{t('sync_settings.company')}</dt>
                <dd data-testid="sync-company">{config.company_name}</dd>
              </>
            )}
            {config.device_id && (
              <>
                <dt>{t('sync_settings.device_id')}</dt>
                <dd>{config.device_id}</dd>
              </>
            )}
          </dl>
          <div className="kv-form-buttons">
            <Button type="button" label={t('sync_settings.start')} onClick={() => void engineAction('connect', 'sync_settings.started')} />
            <Button type="button" outlined label={t('sync_settings.stop')} onClick={() => void engineAction('disconnect', 'sync_settings.stopped')} />
            <Button
              type="button"
              label={t('sync_settings.sync_now')}
              disabled={forcing || tone !== 'ok'}
              onClick={() => {
                setForcing(true);
                void engineAction('force', 'sync_settings.forced', 800).finally(() => setForcing(false));
              }}
            />
          </div>
        </>
      ) : (
        <>
          <p>{t('sync_settings.not_set_up')}</p>
          <p className="kv-muted">{t('sync_settings.not_set_up_hint')}</p>
        </>
      )}
    </Section>
  );
}

export function SyncStatusSection({ status, tone, loading, onRefresh }: {
  status: SyncStatus | null;
  tone: ReturnType<typeof syncStateTone>;
  loading: boolean;
  onRefresh: () => void;
}) {
  const { t } = useTranslation();
  const state = status?.state;
  return (
    <Section title={t('sync_settings.status_title')} description={t('sync_settings.status_description')} testId="sync-status">
      <Button
        type="button"
        text
        icon={`pi pi-refresh${loading ? ' pi-spin' : ''}`}
        aria-label={t('sync_settings.refresh')}
        onClick={onRefresh}
      />
      {status ? (
        <>
          <div className={`kv-sync-box kv-sync-${tone}`} data-testid="sync-state">
            <i className={`pi ${tone === 'ok' ? 'pi-check' : tone === 'busy' ? 'pi-spinner pi-spin' : 'pi-times'}`} />
            {t(stateLabelKey(state))}
          </div>
          <dl>
            <dt>{t('sync_settings.pending')}</dt>
            <dd data-testid="sync-pending">{status.pending_changes ?? 0}</dd>
            {status.last_sync_at && (
              <>
                <dt>{t('sync_settings.last_sync')}</dt>
                <dd>{formatDateTime(status.last_sync_at)}</dd>
              </>
            )}
            {status.device_id && (
              <>
                <dt>{t('sync_settings.device_id')}</dt>
                <dd>{status.device_id}</dd>
              </>
            )}
          </dl>
        </>
      ) : (
        <p>{t('sync_settings.no_status')}</p>
      )}
    </Section>
  );
}

export function SyncDangerZone({ busy, onAsk }: { busy: DeviceDrop | null; onAsk: (which: DeviceDrop) => void }) {
  const { t } = useTranslation();
  return (
    <Section title={t('sync_settings.danger_zone')} description={t('sync_settings.danger_description')} danger testId="sync-danger">
      <div>
        <h4>{t('sync_settings.wipe_title')}</h4>
        <p className="kv-muted">{t('sync_settings.wipe_description')}</p>
        <Button
          type="button"
          severity="danger"
          label={t('sync_settings.factory_reset')}
          loading={busy === 'reset'}
          disabled={busy !== null}
          onClick={() => onAsk('reset')}
        />
      </div>
      <div>
        <h4>{t('sync_settings.unpair_title')}</h4>
        <p className="kv-muted">{t('sync_settings.unpair_description')}</p>
        <Button
          type="button"
          severity="danger"
          data-testid="sync-unpair"
          label={t('sync_settings.unpair')}
          loading={busy === 'unpair'}
          disabled={busy !== null}
          onClick={() => onAsk('unpair')}
        />
      </div>
    </Section>
  );
}
