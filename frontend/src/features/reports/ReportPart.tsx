// One part of the clients and contracts report: its own period, search, export and table; its
// rows are loaded on each new period and an older load's answer is dropped.
import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { exportData, type ExportColumn, type ExportFormat } from '@/lib/export';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportMenu } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { periodText } from '@/features/reports/reportFormat';

/** One part's rows for its period: loaded on each new period, dropped answers of older loads. */
function usePartRows<T>(load: (p: Period) => Promise<T[] | null>) {
  const [rows, setRows] = useState<T[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  const reload = useCallback(
    (p: Period) => {
      const mine = ++seq.current;
      setLoading(true);
      load(p)
        .then((r) => {
          if (mine !== seq.current) return;
          setRows(r ?? []);
          setError(null);
        })
        .catch((e: unknown) => {
          if (mine !== seq.current) return;
          setRows(null);
          setError(e instanceof Error && e.message ? e.message : 'Failed to load report');
        })
        .finally(() => mine === seq.current && setLoading(false));
    },
    [load],
  );
  return { rows, error, loading, reload };
}

export interface PartProps<T> {
  testId: string;
  load: (p: Period) => Promise<T[] | null>;
  search: (row: T, q: string) => boolean;
  debt: (row: T) => number;
  exportName: string;
  exportTitle: string;
  exportColumns: ExportColumn<T>[];
  empty: string;
  table: (rows: T[]) => ReactNode;
}

export function ReportPart<T>({ testId, load, search, debt, exportName, exportTitle, exportColumns, empty, table }: PartProps<T>) {
  const { t } = useTranslation();
  const { rows, error, loading, reload } = usePartRows(load);
  const period = usePeriod({ onPeriod: reload });
  const [query, setQuery] = useState('');
  const exporting = useExportRun();
  const shown = useMemo(() => {
    const q = query.trim().toLowerCase();
    return (rows ?? []).filter((r) => !q || search(r, q));
  }, [rows, query, search]);
  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      if (shown.length === 0) {
        nothingTo('export');
        return null;
      }
      return exportData(
        shown,
        { filename: exportName, title: t(exportTitle), orientation: 'landscape', columns: exportColumns, metadata: { [t('report.period')]: periodText(period.period) } },
        format,
        { onProgress: exporting.onProgress },
      );
    });
  return (
    <section className="kv-report-part" data-testid={testId}>
      <div className="kv-report-toolbar">
        <PeriodBar state={period} />
        <ExportMenu formats={['xlsx', 'csv', 'pdf']} onExport={onExport} disabled={loading || shown.length === 0} loading={exporting.busy} />
        <Button type="button" size="small" text icon={loading ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'} aria-label={t('report.refresh')} disabled={loading || !period.period} onClick={() => period.period && reload(period.period)} />
      </div>
      <ExportProgressBar run={exporting} />
      <div className="kv-report-line">
        <span>
          {t('report.period')}: {periodText(period.period)}
        </span>
        {(rows ?? []).some((r) => debt(r) > 0) && <span className="kv-badge kv-badge-bad">{t('client_report.has_debtors')}</span>}
        <span className="kv-badge" data-testid="row-count">{shown.length}</span>
        <InputText className="kv-report-search" placeholder={t('client_report.search')} aria-label={t('client_report.search')} value={query} onChange={(e) => setQuery(e.target.value)} />
      </div>
      {error ? <p className="kv-negative">{error}</p> : rows && rows.length === 0 ? <p className="kv-muted">{t(empty)}</p> : table(shown)}
    </section>
  );
}
