// The Word file (DOCX): the title as a centred heading, the metadata as paragraphs, one table
// across the page whose grey header row repeats on every page; margins of 720 twips.
import {
  AlignmentType, BorderStyle, Document, HeadingLevel, Packer, PageOrientation, Paragraph, ShadingType, Table, TableCell,
  TableRow, TextRun, WidthType, type FileChild,
} from 'docx';
import { cellText } from '@/lib/export/values';
import type { ExportColumn, ExportMetadata } from '@/lib/export/types';
import { plainText } from '@/lib/text';

const BORDER = { style: BorderStyle.SINGLE, size: 1, color: '000000' } as const;
const ALIGN = { left: AlignmentType.LEFT, center: AlignmentType.CENTER, right: AlignmentType.RIGHT } as const;

export function docxTitle(text: string): Paragraph {
  return new Paragraph({ text, heading: HeadingLevel.HEADING_1, alignment: AlignmentType.CENTER, spacing: { after: 200 } });
}

export function docxParagraph(text: string, after = 100, bold = false): Paragraph {
  return bold
    ? new Paragraph({ spacing: { after }, children: [new TextRun({ text, bold: true })] })
    : new Paragraph({ text, spacing: { after } });
}

/** The metadata as "label: value" paragraphs, then an empty one. */
export function docxMetadata(metadata: ExportMetadata | undefined): Paragraph[] {
  const entries = Object.entries(metadata ?? {});
  if (entries.length === 0) return [];
  return [...entries.map(([label, value]) => docxParagraph(`${label}: ${plainText(value)}`)), docxParagraph('', 200)];
}

const cell = (text: string, align?: 'left' | 'center' | 'right', header = false) =>
  new TableCell({
    children: [new Paragraph({ text, ...(align ? { alignment: ALIGN[align] } : {}) })],
    ...(header ? { shading: { type: ShadingType.CLEAR, fill: 'E8E8E8', color: 'auto' } } : {}),
  });

export function docxTable(head: string[], body: string[][], align: ('left' | 'center' | 'right' | undefined)[] = []): Table {
  return new Table({
    width: { size: 100, type: WidthType.PERCENTAGE },
    borders: { top: BORDER, bottom: BORDER, left: BORDER, right: BORDER, insideHorizontal: BORDER, insideVertical: BORDER },
    rows: [
      new TableRow({ tableHeader: true, children: head.map((h) => cell(h, 'center', true)) }),
      ...body.map((r) => new TableRow({ children: r.map((text, i) => cell(text, align[i])) })),
    ],
  });
}

export async function docxBytes(children: FileChild[], orientation: 'portrait' | 'landscape' = 'portrait'): Promise<Uint8Array> {
  const doc = new Document({
    sections: [
      {
        properties: {
          page: {
            margin: { top: 720, right: 720, bottom: 720, left: 720 },
            size: { orientation: orientation === 'landscape' ? PageOrientation.LANDSCAPE : PageOrientation.PORTRAIT },
          },
        },
        children,
      },
    ],
  });
  return new Uint8Array(await (await Packer.toBlob(doc)).arrayBuffer());
}

export function buildDocx<Row>(
  rows: readonly Row[],
  title: string | undefined,
  columns: readonly ExportColumn<Row>[],
  metadata: ExportMetadata | undefined,
  orientation: 'portrait' | 'landscape',
): Promise<Uint8Array> {
  const children: FileChild[] = [
    ...(title ? [docxTitle(title)] : []),
    ...docxMetadata(metadata),
    docxTable(
      columns.map((c) => c.header),
      rows.map((row) => columns.map((c) => cellText(c, row))),
      columns.map((c) => c.align),
    ),
  ];
  return docxBytes(children, orientation);
}
