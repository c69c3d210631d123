// The integration tab of the settings screen: the settings view polled every 5 seconds while the
// tab is shown, the run of one operation at a time with its progress, and the four cards.
import { useCallback, useEffect, useRef, useState } from 'react';
import { transport } from '@/app/transport';
import { failureText } from '@/app/toast';
import { IntegrationConnectionPanel } from '@/features/settings/IntegrationConnectionPanel';
import { IntegrationJournalPanel } from '@/features/settings/IntegrationJournalPanel';
import { IntegrationPeriodPanel } from '@/features/settings/IntegrationPeriodPanel';
import { IntegrationStatePanel } from '@/features/settings/IntegrationStatePanel';
import {
  INTEGRATION_PROGRESS_EVENT,
  localDay,
  type IntegrationProgress,
  type IntegrationSettingsView,
  type Period,
  type ReconcileSummary,
} from '@/features/settings/integrationModel';
import { useIntegrationStore } from '@/features/settings/store';
import { usePoll } from '@/lib/poll';

const POLL_MS = 5000;

export function IntegrationTab() {
  const [view, setView] = useState<IntegrationSettingsView | null>(null);
  const [reload, setReload] = useState(0);
  const [op, setOp] = useState<string | null>(null);
  const opRef = useRef<string | null>(null);
  const [progress, setProgress] = useState<IntegrationProgress | null>(null);
  const [fresh, setFresh] = useState<ReconcileSummary | null>(null);
  const [period, setPeriod] = useState<Period>(() => {
    const today = localDay(new Date());
    return { from: today, to: today };
  });

  const showView = useCallback((next: IntegrationSettingsView) => {
    setView(next);
    setReload((n) => n + 1);
  }, []);
  const refresh = useCallback(async () => {
    try {
      showView(await useIntegrationStore.getState().getSettings());
    } catch (e) {
      console.warn('integration settings:', failureText(e));
    }
  }, [showView]);

  usePoll(refresh, POLL_MS);
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    void transport()
      .listen<IntegrationProgress>(INTEGRATION_PROGRESS_EVENT, (e) => {
        if (opRef.current) setProgress(e.payload);
      })
      .then((u) => (gone ? u() : (unlisten = u)))
      .catch(() => undefined);
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  // One operation at a time; its failure is shown by the work itself.
  const run = useCallback(
    async (next: string, work: () => Promise<void>) => {
      if (opRef.current) return;
      opRef.current = next;
      setOp(next);
      setProgress(null);
      try {
        await work();
        await refresh();
      } catch {
        // already shown
      } finally {
        opRef.current = null;
        setOp(null);
        setProgress(null);
      }
    },
    [refresh],
  );

  return (
    <div className="kv-settings-tab" data-testid="integration-tab">
      <IntegrationConnectionPanel view={view} onSaved={showView} refresh={() => void refresh()} />
      <IntegrationStatePanel view={view} busy={op !== null} run={run} />
      <IntegrationJournalPanel reload={reload} />
      <IntegrationPeriodPanel
        view={view}
        period={period}
        onPeriod={setPeriod}
        op={op}
        progress={progress}
        fresh={fresh}
        setFresh={setFresh}
        run={run}
      />
    </div>
  );
}

export default IntegrationTab;
