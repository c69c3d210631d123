// The CSV file: a byte-order mark, ";" between fields, "\n" between lines, the decimal comma.
import { csvField, csvValue, mapInChunks } from '@/lib/export/values';
import type { ExportColumn } from '@/lib/export/types';

export async function buildCsv<Row>(
  rows: readonly Row[],
  columns: readonly ExportColumn<Row>[],
  includeHeader = true,
  onProgress?: (done: number, total: number) => void,
): Promise<string> {
  const lines = await mapInChunks(rows, (row) => columns.map((c) => csvField(csvValue(c, row))).join(';'), onProgress);
  if (includeHeader) lines.unshift(columns.map((c) => csvField(c.header)).join(';'));
  return `\uFEFF${lines.join('\n')}`;
}
