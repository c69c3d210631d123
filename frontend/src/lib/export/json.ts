// The JSON file: the title, the time of the export, the metadata and the rows as they are.
import type { ExportMetadata } from '@/lib/export/types';

export function buildJson(rows: readonly unknown[], title: string | undefined, metadata: ExportMetadata | undefined, now = new Date()): string {
  return JSON.stringify({ title, exportedAt: now.toISOString(), metadata, count: rows.length, data: rows }, null, 2);
}
