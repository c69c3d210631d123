// The integration tab's sending state: a pause with its reason, the queue's counts, the last
// success and error, and the re-send of every rejected or failed event.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { SettingsSection } from '@/features/settings/SettingsSection';
import { dottedStamp, pauseText, type IntegrationSettingsView } from '@/features/settings/integrationModel';
import { useIntegrationStore } from '@/features/settings/store';

export function IntegrationStatePanel({ view, busy, run }: {
  view: IntegrationSettingsView | null;
  busy: boolean;
  run: (op: 'retry', work: () => Promise<void>) => Promise<void>;
}) {
  const { t } = useTranslation();
  const [retrying, setRetrying] = useState(false);
  const pending = view?.queue?.pending ?? 0;
  const rejected = view?.queue?.rejected ?? 0;
  const failed = view?.queue?.error ?? 0;
  const pause = view?.paused_reason ? pauseText(view.paused_reason) : null;

  const retryFailed = () => {
    setRetrying(true);
    void run('retry', async () => {
      try {
        const count = await useIntegrationStore.getState().retryFailed();
        showSuccessToast(t('integration.requeued', { count: count ?? 0 }));
      } catch (e) {
        showErrorToast(failureText(e));
        throw e;
      }
    }).finally(() => setRetrying(false));
  };

  return (
    <SettingsSection title={t('integration.state_title')} testId="integration-state">
      {pause && (
        <div className="kv-error kv-tone-danger" role="alert" data-testid="integration-paused">
          {t(pause.key, pause.values)}. {t('integration.pause_hint')}
        </div>
      )}
      <div className="kv-tiles">
        <div data-testid="integration-pending">
          {t('integration.queued')}: {pending}
        </div>
        <div data-testid="integration-rejected">
          {t('integration.rejected')}: {rejected}
        </div>
        <div data-testid="integration-errors">
          {t('integration.errors')}: {failed}
        </div>
      </div>
      <dl>
        <dt>{t('integration.last_success')}</dt>
        <dd data-testid="integration-last-success">{dottedStamp(view?.last_success_at, true)}</dd>
        {view?.last_error && (
          <>
            <dt>{t('integration.last_error')}</dt>
            <dd data-testid="integration-last-error">
              ({dottedStamp(view.last_error_at, true)}): {view.last_error}
            </dd>
          </>
        )}
      </dl>
      {(rejected > 0 || failed > 0 || view?.paused_reason === 'bad_request') && (
        <Button
          type="button"
          data-testid="integration-retry-failed"
          label={t('integration.send_again')}
          loading={retrying}
          disabled={busy}
          onClick={retryFailed}
        />
      )}
    </SettingsSection>
  );
}
