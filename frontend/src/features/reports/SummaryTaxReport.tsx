// The summary's tax report: the period's sales per tax rate.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TaxReportRow } from '@/api/records';
import { useSummaryStore } from '@/features/reports/store';
import { exportData, type ExportFormat } from '@/lib/export';
import { ExportMenu } from '@/features/reports/ui/ExportMenu';
import { useExportRun } from '@/features/reports/ui/useExportRun';
import type { Period } from '@/features/reports/period/periodModel';
import { money, periodText } from '@/features/reports/reportFormat';
import { formatNumber } from '@/lib/format';

export function TaxReport({ period }: { period: Period | null }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<TaxReportRow[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const exporting = useExportRun();
  useEffect(() => {
    if (!period) return;
    let live = true;
    setLoading(true);
    useSummaryStore.getState()
      .getTaxReport({ dateFrom: period.from, dateTo: period.to })
      .then((r) => {
        if (!live) return;
        setRows(r ?? []);
        setError(null);
      })
      .catch((e: unknown) => live && setError(e instanceof Error && e.message ? e.message : t('summary.tax_failed')))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [period, t]);
  if (loading) return <p className="kv-muted">{t('loading')}</p>;
  if (error) return <p className="kv-negative">{error}</p>;
  if (!rows || rows.length === 0) return null;
  const total = rows.reduce((s, r) => s + Number(r.totalValue || 0), 0);
  // The core answers each tax's stored rate, a percent (12 for 12 %), as the tax screen takes it.
  const rate = (r: TaxReportRow) => (r.rate === null || r.rate === undefined ? '—' : `${formatNumber(r.rate, { maxFraction: 2 })}%`);
  const onExport = (format: ExportFormat) =>
    void exporting.run(() =>
      exportData(
        rows.map((r) => ({ ...r, ratePercent: r.rate === null || r.rate === undefined ? null : r.rate })),
        {
          filename: 'tax_report',
          title: t('summary.tax_report'),
          columns: [
            { key: 'taxName', header: t('summary.tax_name') },
            { key: 'ratePercent', header: t('summary.tax_rate'), dataType: 'number', align: 'right' },
            { key: 'ordersCount', header: t('summary.tax_orders'), dataType: 'integer', align: 'right' },
            { key: 'totalValue', header: t('summary.tax_value'), dataType: 'currency', align: 'right' },
          ],
          metadata: { [t('report.period')]: periodText(period) },
        },
        format,
      ),
    );
  return (
    <section className="kv-card" data-testid="tax-report">
      <header className="kv-report-line">
        <h3>{t('summary.tax_report')}</h3>
        <span className="kv-badge">{money(total)}</span>
        <ExportMenu formats={['xlsx', 'csv', 'pdf']} onExport={onExport} loading={exporting.busy} />
      </header>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table">
          <thead>
            <tr>
              <th>{t('summary.tax_name')}</th>
              <th>{t('summary.tax_rate')}</th>
              <th>{t('summary.tax_orders')}</th>
              <th>{t('summary.tax_value')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.taxName}>
                <td>{r.taxName}</td>
                <td className="kv-num">{rate(r)}</td>
                <td className="kv-num">{r.ordersCount}</td>
                <td className="kv-num">{money(r.totalValue)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={3}>{t('report.total')}</td>
              <td className="kv-num">{money(total)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
    </section>
  );
}
