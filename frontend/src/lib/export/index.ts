// The document export: rows + columns + a format → a file saved where the user chooses (or
// downloaded), and rows + columns → a printed page.
//
//   const result = await exportData(rows, {
//     filename: 'client_report', title: 'Отчёт по клиентам', orientation: 'landscape',
//     columns: [{ key: 'clientName', header: 'Название клиента' },
//               { key: 'debt', header: 'Долг', dataType: 'currency', align: 'right' }],
//     metadata: { Период: '01.05.2025 00:00 — 01.05.2025 23:59' },
//   }, 'xlsx', { onProgress: (p) => … });
//   // → { success: true, filename: 'client_report_2025-05-01.xlsx' }, or { success: false,
//   //   cancelled: true } when the save dialog was dismissed, or { success: false, error }.
//
//   await printData(rows, { ...description, subtitle, preTableHTML, footerText });
//
// Formats: "csv" (";" between fields, byte-order mark, decimal comma), "xlsx"/"xls" (XLSX with
// an "Информация" sheet when there is metadata), "json", "pdf" (DejaVu Sans embedded),
// "docx"/"doc" (DOCX). The file is named "<filename>_<yyyy-MM-dd>.<ext>" (UTC date) unless
// `dateInFilename` is off. Texts from the rows are escaped wherever they meet markup; the
// writers are loaded on first use, each in its own chunk.
import type { ExportDescription, ExportFormat, ExportOptions, ExportResult, PrintDescription } from '@/lib/export/types';
import { exportFileName } from '@/lib/export/values';
import { saveFile, type SaveFilter } from '@/lib/export/save';

export type * from '@/lib/export/types';
export { exportFileName, todayStamp } from '@/lib/export/values';

interface Kind {
  extension: string;
  filter: SaveFilter;
  mime: string;
}

const KINDS: Record<ExportFormat, Kind> = {
  csv: { extension: 'csv', filter: { name: 'CSV файлы', extensions: ['csv'] }, mime: 'text/csv;charset=utf-8' },
  json: { extension: 'json', filter: { name: 'JSON файлы', extensions: ['json'] }, mime: 'application/json' },
  pdf: { extension: 'pdf', filter: { name: 'PDF файлы', extensions: ['pdf'] }, mime: 'application/pdf' },
  docx: {
    extension: 'docx',
    filter: { name: 'Word файлы', extensions: ['docx', 'doc'] },
    mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  },
  doc: {
    extension: 'docx',
    filter: { name: 'Word файлы', extensions: ['docx', 'doc'] },
    mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  },
  xlsx: {
    extension: 'xlsx',
    filter: { name: 'Document', extensions: ['xlsx'] },
    mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  },
  xls: {
    extension: 'xlsx',
    filter: { name: 'Document', extensions: ['xlsx'] },
    mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  },
};

export const isExportFormat = (f: string): f is ExportFormat => Object.prototype.hasOwnProperty.call(KINDS, f);

function failureText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Saves bytes or text that a screen built itself (a workbook of several sheets), under the
 *  kind's name, filter and type. */
export async function saveExport(content: Uint8Array | string, filename: string, format: ExportFormat): Promise<ExportResult> {
  try {
    const outcome = await saveFile(content, filename, KINDS[format].filter, KINDS[format].mime);
    return outcome === 'cancelled' ? { success: false, cancelled: true } : { success: true, filename };
  } catch (e) {
    return { success: false, error: failureText(e) };
  }
}

/** Writes the rows in the format and saves the file. Never throws: failures are answered. */
export async function exportData<Row>(
  rows: readonly Row[],
  d: ExportDescription<Row>,
  format: string,
  options: ExportOptions = {},
): Promise<ExportResult> {
  if (!isExportFormat(format)) return { success: false, error: `Unknown format: ${format}` };
  const kind = KINDS[format];
  const filename = exportFileName(d.filename, kind.extension, options.dateInFilename !== false);
  const progress = options.onProgress ? (done: number, total: number) => options.onProgress?.({ step: 'rows', done, total }) : undefined;
  try {
    let content: Uint8Array | string;
    switch (format) {
      case 'csv':
        content = await (await import('@/lib/export/csv')).buildCsv(rows, d.columns, options.includeHeader !== false, progress);
        break;
      case 'json':
        content = (await import('@/lib/export/json')).buildJson(rows, d.title, d.metadata);
        break;
      case 'xlsx':
      case 'xls':
        content = await (await import('@/lib/export/xlsx')).buildXlsx(rows, d.title, d.columns, d.metadata, progress);
        break;
      case 'pdf': {
        const pdf = await import('@/lib/export/pdf');
        const fonts = await pdf.loadPdfFonts();
        options.onProgress?.({ step: 'file', done: 0, total: rows.length });
        content = pdf.buildPdf(rows, d.title, d.columns, d.metadata, d.orientation ?? 'portrait', fonts);
        break;
      }
      default:
        options.onProgress?.({ step: 'file', done: 0, total: rows.length });
        content = await (await import('@/lib/export/docx')).buildDocx(rows, d.title, d.columns, d.metadata, d.orientation ?? 'portrait');
    }
    options.onProgress?.({ step: 'file', done: rows.length, total: rows.length });
    return await saveExport(content, filename, format);
  } catch (e) {
    return { success: false, error: failureText(e) };
  }
}

/** Builds the printable page and prints it. Failures reach the caller. */
export async function printData<Row>(rows: readonly Row[], d: PrintDescription<Row>): Promise<void> {
  const { buildPrintHtml, printHtml } = await import('@/lib/export/print');
  await printHtml(buildPrintHtml(rows, d));
}
