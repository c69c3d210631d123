// The PDF file: A4 in millimetres, the title and metadata above a striped table. The text is set
// in DejaVu Sans, embedded in the file, so Cyrillic shows as it is.
import { jsPDF } from 'jspdf';
import { autoTable } from 'jspdf-autotable';
import { cellText } from '@/lib/export/values';
import type { ExportColumn, ExportMetadata } from '@/lib/export/types';
import { plainText } from '@/lib/text';

/** The two faces as base64 TTF files. */
export interface PdfFonts {
  regular: string;
  bold: string;
}

export const PDF_FONT = 'DejaVuSans';

function base64Of(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

let loaded: Promise<PdfFonts> | null = null;

/** The fonts of the build, fetched once. */
export function loadPdfFonts(): Promise<PdfFonts> {
  if (!loaded) {
    loaded = (async () => {
      const urls = await import('virtual:pdf-fonts');
      const read = async (url: string) => {
        const reply = await fetch(url);
        if (!reply.ok) throw new Error(`font ${url}: ${reply.status}`);
        return base64Of(new Uint8Array(await reply.arrayBuffer()));
      };
      const [regular, bold] = await Promise.all([read(urls.regular), read(urls.bold)]);
      return { regular, bold };
    })();
    loaded.catch(() => (loaded = null));
  }
  return loaded;
}

/** A new A4 document in millimetres with the fonts registered and the regular face set. */
export function newPdf(fonts: PdfFonts, orientation: 'portrait' | 'landscape' = 'portrait'): jsPDF {
  const doc = new jsPDF({ orientation, unit: 'mm', format: 'a4', compress: true });
  doc.addFileToVFS(`${PDF_FONT}.ttf`, fonts.regular);
  doc.addFont(`${PDF_FONT}.ttf`, PDF_FONT, 'normal');
  doc.addFileToVFS(`${PDF_FONT}-Bold.ttf`, fonts.bold);
  doc.addFont(`${PDF_FONT}-Bold.ttf`, PDF_FONT, 'bold');
  doc.setFont(PDF_FONT, 'normal');
  return doc;
}

/** A table in the house style, from `startY`; answers where it ended. */
export function pdfTable(
  doc: jsPDF,
  head: string[],
  body: string[][],
  startY: number,
  align: ('left' | 'center' | 'right' | undefined)[] = [],
  foot?: string[],
): number {
  // A wide table gets a smaller face, so that its words and figures keep whole in their columns.
  const wide = head.length > 14 ? 2 : head.length > 10 ? 1 : 0;
  autoTable(doc, {
    head: [head],
    body,
    ...(foot ? { foot: [foot] } : {}),
    startY,
    margin: { top: 10, bottom: 10, left: 14, right: 14 },
    styles: { font: PDF_FONT, fontSize: [9, 7.5, 6][wide], cellPadding: [2, 1.5, 1][wide] },
    headStyles: { font: PDF_FONT, fillColor: [240, 240, 240], textColor: [0, 0, 0], fontStyle: 'bold' },
    footStyles: { font: PDF_FONT, fillColor: [240, 240, 240], textColor: [0, 0, 0], fontStyle: 'bold' },
    alternateRowStyles: { fillColor: [250, 250, 250] },
    columnStyles: Object.fromEntries(align.map((a, i) => [i, a ? { halign: a } : {}])),
  });
  const last = (doc as unknown as { lastAutoTable?: { finalY?: number } }).lastAutoTable;
  return last?.finalY ?? startY;
}

/** Title (bold 16 at 14 mm, 15 mm) and metadata lines (10, 6 mm apart); answers the table's top. */
export function pdfHeading(doc: jsPDF, title: string | undefined, metadata: ExportMetadata | undefined): number {
  let y = 15;
  if (title) {
    doc.setFont(PDF_FONT, 'bold');
    doc.setFontSize(16);
    doc.text(title, 14, y);
    y = 25;
  }
  doc.setFont(PDF_FONT, 'normal');
  const entries = Object.entries(metadata ?? {});
  if (entries.length > 0) {
    doc.setFontSize(10);
    for (const [label, value] of entries) {
      doc.text(`${label}: ${plainText(value)}`, 14, y);
      y += 6;
    }
    y += 5;
  }
  return y;
}

export function buildPdf<Row>(
  rows: readonly Row[],
  title: string | undefined,
  columns: readonly ExportColumn<Row>[],
  metadata: ExportMetadata | undefined,
  orientation: 'portrait' | 'landscape',
  fonts: PdfFonts,
): Uint8Array {
  const doc = newPdf(fonts, orientation);
  const startY = pdfHeading(doc, title, metadata);
  pdfTable(
    doc,
    columns.map((c) => c.header),
    rows.map((row) => columns.map((c) => cellText(c, row))),
    startY,
    columns.map((c) => c.align),
  );
  return new Uint8Array(doc.output('arraybuffer'));
}
