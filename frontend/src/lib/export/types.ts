// The records of the document export: what a caller describes (columns, title, metadata) and
// what it gets back. See lib/export/index.ts for the calls.

/** How a column's values are written: numbers and dates become numbers and dates in Excel and
 *  take the decimal comma in CSV; every other kind is text. */
export type ExportDataType = 'string' | 'integer' | 'number' | 'currency' | 'percent' | 'date' | 'datetime';

/** One column of an exported table. */
export interface ExportColumn<Row = unknown> {
  /** A field of the row, or a dotted path into nested records ("client.name"). */
  key: string;
  /** The column's heading, as shown. */
  header: string;
  align?: 'left' | 'center' | 'right';
  dataType?: ExportDataType;
  /** The cell's text; Excel reads it as a number when it reads as one. */
  formatter?: (value: unknown, row: Row) => string;
  /** Width in characters (Excel, print). */
  width?: number;
}

/** An ordered list of label → value, shown above the table. */
export type ExportMetadata = Record<string, unknown>;

export interface ExportDescription<Row = unknown> {
  /** The file's name without date or extension ("client_report"). */
  filename: string;
  title?: string;
  orientation?: 'portrait' | 'landscape';
  columns: ExportColumn<Row>[];
  metadata?: ExportMetadata;
}

/** A printable page: the export description and the page's own parts. Both HTML fragments are
 *  sanitised before they reach the page; every other text is escaped. */
export interface PrintDescription<Row = unknown> extends ExportDescription<Row> {
  subtitle?: string;
  pageSize?: 'A4' | 'A3' | 'A5' | 'Letter';
  /** Markup put above the table. */
  preTableHTML?: string;
  /** Markup put in place of the table. */
  customHTML?: string;
  footerText?: string;
  showFooter?: boolean;
}

export type ExportFormat = 'csv' | 'xlsx' | 'xls' | 'json' | 'pdf' | 'docx' | 'doc';

/** Where a long export stands: `done` of `total` rows loaded from the core, or written, in the
 *  current step. */
export interface ExportProgress {
  step: 'load' | 'rows' | 'file';
  done: number;
  total: number;
}

export interface ExportOptions {
  /** "_" and today's UTC date after the name (default on). */
  dateInFilename?: boolean;
  /** A header row in CSV (default on). */
  includeHeader?: boolean;
  onProgress?: (p: ExportProgress) => void;
}

export interface ExportResult {
  success: boolean;
  /** The save dialog was dismissed: nothing was written and nothing failed. */
  cancelled?: boolean;
  error?: string;
  filename?: string;
}
