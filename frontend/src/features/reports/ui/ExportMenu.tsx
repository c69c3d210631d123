// The export menu ("Экспорт" and a list of formats) and the export-and-print pair.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Menu } from 'primereact/menu';
import '@/kit-theme/kit-overlay.css';
import type { ExportFormat } from '@/lib/export';

const LABELS: Record<ExportFormat, string> = {
  xlsx: 'Excel (XLSX)',
  xls: 'Excel (XLS)',
  pdf: 'PDF',
  docx: 'Word (DOCX)',
  doc: 'Word (DOC)',
  csv: 'CSV',
  json: 'JSON',
};

export function ExportMenu({
  onExport, formats = ['xlsx', 'pdf', 'docx'], disabled = false, loading = false,
}: { onExport: (format: ExportFormat) => void; formats?: ExportFormat[]; disabled?: boolean; loading?: boolean }) {
  const { t } = useTranslation();
  const menu = useRef<Menu>(null);
  return (
    <>
      <Menu popup ref={menu} model={formats.map((f) => ({ label: LABELS[f], command: () => onExport(f) }))} />
      <Button
        type="button"
        size="small"
        outlined
        icon={loading ? 'pi pi-spin pi-spinner' : 'pi pi-download'}
        label={t('export.button')}
        disabled={disabled || loading}
        onClick={(e) => menu.current?.toggle(e)}
      />
    </>
  );
}

export function ExportPrintPair({
  onExport, onPrint, formats, exportDisabled = false, printDisabled = false, loading = false,
}: {
  onExport: (format: ExportFormat) => void;
  onPrint: () => void;
  formats?: ExportFormat[];
  exportDisabled?: boolean;
  printDisabled?: boolean;
  loading?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <span className="kv-export-pair">
      <ExportMenu onExport={onExport} formats={formats} disabled={exportDisabled} loading={loading} />
      <Button type="button" size="small" outlined icon="pi pi-print" label={t('print.button')} disabled={printDisabled} onClick={onPrint} />
    </span>
  );
}
