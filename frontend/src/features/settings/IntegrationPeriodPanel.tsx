// The integration tab's period card: re-send and reconcile the documents of a period with the
// receiver, the run's progress from "integration-progress", the summary and its fix.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { IntegrationPeriodPicker } from '@/features/settings/IntegrationPeriodPicker';
import { SettingsSection } from '@/features/settings/SettingsSection';
import {
  dottedDay,
  dottedStamp,
  offersFix,
  progressPercent,
  type IntegrationProgress,
  type IntegrationSettingsView,
  type Period,
  type ReconcileSummary,
} from '@/features/settings/integrationModel';
import { useIntegrationStore } from '@/features/settings/store';

export type PeriodOp = 'resync' | 'reconcile' | 'fix';

function Progress({ op, progress }: { op: PeriodOp; progress: IntegrationProgress }) {
  const { t } = useTranslation();
  const percent = progressPercent(progress);
  return (
    <div className="kv-sync-box" data-testid="integration-progress">
      <div>
        {t(op === 'resync' ? 'integration.progress_resync' : 'integration.progress_reconcile')}
        {progress.day ? ` · ${dottedDay(progress.day)}` : ''}
      </div>
      <div>
        {t('integration.progress_days', { done: progress.done, total: progress.total })} · {percent}%
      </div>
      <progress max={100} value={percent} />
      {op === 'resync' ? (
        <div>
          {t('integration.enqueued')}: {progress.enqueued}
        </div>
      ) : (
        <div className="kv-tiles">
          <div>{t('integration.matched')}: {progress.matched}</div>
          <div>{t('integration.missing')}: {progress.missing}</div>
          <div>{t('integration.mismatch')}: {progress.mismatch}</div>
          <div>{t('integration.extra')}: {progress.extra}</div>
          {op === 'fix' && <div>{t('integration.enqueued')}: {progress.enqueued}</div>}
        </div>
      )}
    </div>
  );
}

function Summary({ summary, lastAt }: { summary: ReconcileSummary; lastAt: string | null }) {
  const { t } = useTranslation();
  return (
    <div data-testid="integration-summary">
      {lastAt && (
        <div>
          {t('integration.last_reconcile')}: {dottedStamp(lastAt, true)}
        </div>
      )}
      {summary.unsupported ? (
        <p>{t('integration.unsupported')}</p>
      ) : (
        <>
          <div className="kv-tiles">
            <div data-testid="integration-matched">{t('integration.matched')}: {summary.matched}</div>
            <div data-testid="integration-missing">{t('integration.missing')}: {summary.missing.length}</div>
            <div data-testid="integration-mismatch">{t('integration.mismatch')}: {summary.mismatch.length}</div>
            <div data-testid="integration-extra">{t('integration.extra')}: {summary.extra.length}</div>
            <div>{t('integration.unknown')}: {summary.unknown_extra.length}</div>
          </div>
          {summary.unknown_extra.length > 0 && (
            <p className="kv-muted">
              {t('integration.unknown_hint')} {summary.unknown_extra.map((id) => id.slice(0, 8)).join(', ')}
            </p>
          )}
          {summary.enqueued > 0 && <p>{t('integration.sent_to_fix', { count: summary.enqueued })}</p>}
          {summary.shifts_enqueued > 0 && <p>{t('integration.shifts_sent', { count: summary.shifts_enqueued })}</p>}
        </>
      )}
    </div>
  );
}

export function IntegrationPeriodPanel({ view, period, onPeriod, op, progress, fresh, setFresh, run }: {
  view: IntegrationSettingsView | null;
  period: Period;
  onPeriod: (p: Period) => void;
  op: string | null;
  progress: IntegrationProgress | null;
  fresh: ReconcileSummary | null;
  setFresh: (s: ReconcileSummary) => void;
  run: (op: PeriodOp, work: () => Promise<void>) => Promise<void>;
}) {
  const { t } = useTranslation();
  const idle = op === null;
  const canRun = idle && !!view?.enabled;
  const failing = (work: () => Promise<void>) => async () => {
    try {
      await work();
    } catch (e) {
      showErrorToast(failureText(e));
      throw e;
    }
  };
  const resync = () =>
    void run('resync', failing(async () => {
      const count = await useIntegrationStore.getState().resync(period);
      showSuccessToast(t('integration.resync_done', { count: count ?? 0 }));
    }));
  const reconcile = (apply: boolean) =>
    void run(apply ? 'fix' : 'reconcile', failing(async () => setFresh(await useIntegrationStore.getState().reconcile(period, apply))));
  const summary = fresh ?? view?.last_reconcile_summary ?? null;
  const running = op === 'resync' || op === 'reconcile' || op === 'fix';

  return (
    <SettingsSection title={t('integration.period_title')} description={t('integration.period_description')} testId="integration-period-card">
      <div className="kv-inline-edit">
        <span>{t('integration.period')}</span>
        <IntegrationPeriodPicker period={period} onChange={onPeriod} disabled={!idle} />
      </div>
      <div className="kv-form-buttons">
        <Button type="button" data-testid="integration-resync" label={t('integration.resync')} loading={op === 'resync'} disabled={!canRun} onClick={resync} />
        <Button type="button" data-testid="integration-reconcile" label={t('integration.reconcile')} loading={op === 'reconcile'} disabled={!canRun} onClick={() => reconcile(false)} />
        {fresh && offersFix(fresh) && (
          <Button type="button" data-testid="integration-fix" label={t('integration.fix')} loading={op === 'fix'} disabled={!canRun} onClick={() => reconcile(true)} />
        )}
      </div>
      {running && progress && progress.total > 0 && <Progress op={op} progress={progress} />}
      {summary && <Summary summary={summary} lastAt={fresh ? null : (view?.last_reconcile_at ?? null)} />}
    </SettingsSection>
  );
}
