// Running an export from a screen: the progress of a long one, and the toasts of its result.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ProgressBar } from 'primereact/progressbar';
import '@/kit-theme/kit-overlay.css';
import { showErrorToast, showSuccessToast, showWarnToast } from '@/app/toast';
import type { ExportProgress, ExportResult } from '@/lib/export';

export interface ExportRun {
  busy: boolean;
  progress: ExportProgress | null;
  onProgress: (p: ExportProgress) => void;
  /** Runs the export: "Экспортировано успешно", the error (or "Ошибка экспорта"), or nothing
   *  for a dismissed dialog. */
  run: (work: () => Promise<ExportResult | null>) => Promise<void>;
  /** Runs a print: "Ошибка печати" on failure. */
  print: (work: () => Promise<void>) => Promise<void>;
}

export function useExportRun(): ExportRun {
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const run = useCallback(async (work: () => Promise<ExportResult | null>) => {
    setBusy(true);
    setProgress(null);
    try {
      const result = await work();
      if (!result) return;
      if (result.success) showSuccessToast('export.success');
      else if (!result.cancelled) showErrorToast(result.error || 'export.error');
    } catch (e) {
      console.error('[Reports] export', e);
      showErrorToast('export.error');
    } finally {
      setBusy(false);
      setProgress(null);
    }
  }, []);
  const print = useCallback(async (work: () => Promise<void>) => {
    try {
      await work();
    } catch (e) {
      console.error('[Reports] print', e);
      showErrorToast('print.error');
    }
  }, []);
  return { busy, progress, onProgress: setProgress, run, print };
}

/** Shows the export's progress while it runs. */
export function ExportProgressBar({ run }: { run: ExportRun }) {
  const { t } = useTranslation();
  if (!run.busy) return null;
  const p = run.progress;
  const percent = p && p.total > 0 ? Math.round((p.done / p.total) * 100) : null;
  return (
    <div className="kv-export-progress" role="status" data-testid="export-progress">
      <span>
        {p?.step === 'file'
          ? t('export.writing_file')
          : p?.step === 'load'
            ? t('export.loading', { done: p.done, total: p.total })
            : p
              ? t('export.progress', { done: p.done, total: p.total })
              : t('export.preparing')}
      </span>
      <ProgressBar value={percent ?? 0} mode={percent === null || p?.step === 'file' ? 'indeterminate' : 'determinate'} style={{ height: 6 }} showValue={false} />
    </div>
  );
}

/** The progress callback of loading an export's rows from the core. */
export const loadProgress = (run: ExportRun) => (done: number, total: number) => run.onProgress({ step: 'load', done, total });

/** A notice that nothing can be exported or printed. */
export const nothingTo = (what: 'export' | 'print') => showWarnToast(what === 'export' ? 'export.no_data' : 'print.no_data');
