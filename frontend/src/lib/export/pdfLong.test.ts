// @vitest-environment node
// A long table laid out page by page is the table drawn at once: the same pages with the same
// texts where they were, read back by a real reader, and its progress is reported.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { newPdf, pdfBytes, pdfHeading, pdfLongTable, pdfTable, RowsChangedError, TableMeasure, type TableRows } from '@/lib/export/pdf';

const fonts = {
  regular: readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf').toString('base64'),
  bold: readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf').toString('base64'),
};

const head = ['ID', 'Тип', 'Клиент', 'Сумма'];
const body = Array.from({ length: 700 }, (_, i) => [
  `doc-${i}`,
  i % 3 === 0 ? 'Возврат' : 'Продажа',
  i % 7 === 0 ? `ООО "Клиент с очень длинным названием, которое переносится на вторую строку" ${i}` : `Клиент ${i % 11}`,
  (i * 1000.5).toFixed(2),
]);
const foot = ['Итого', '', '', '1 234 567,00'];

/** Each page's texts with their places, as the reader finds them. */
async function pages(bytes: ArrayBuffer): Promise<string[][]> {
  const doc = await getDocument({ data: new Uint8Array(bytes), useSystemFonts: false, disableFontFace: true }).promise;
  const out: string[][] = [];
  for (let p = 1; p <= doc.numPages; p++) {
    const content = await (await doc.getPage(p)).getTextContent();
    out.push(
      content.items.map((it) => {
        if (!('str' in it)) return '';
        const [, , , , x, y] = it.transform as number[];
        return `${Math.round(x)},${Math.round(y)} ${it.str}`;
      }),
    );
  }
  return out;
}

function start() {
  const doc = newPdf(fonts, 'landscape');
  const y = pdfHeading(doc, 'Документы', { Период: 'год' });
  return { doc, y: pdfTable(doc, ['Сводка', ''], [['Всего документов', '700']], y) + 6 };
}

describe('a long PDF table', () => {
  it('is the table drawn at once, laid out in pieces', async () => {
    const once = start();
    pdfTable(once.doc, head, body, once.y, [undefined, undefined, undefined, 'right'], foot);
    const pieces = start();
    const progress: number[] = [];
    await pdfLongTable(pieces.doc, head, body, pieces.y, [undefined, undefined, undefined, 'right'], foot, (done) => progress.push(done), 120);

    const whole = await pages(once.doc.output('arraybuffer'));
    const laid = await pages(pieces.doc.output('arraybuffer'));
    expect(whole.length).toBeGreaterThan(10);
    expect(laid.length).toBe(whole.length);
    laid.forEach((texts, p) => expect(texts, `page ${p + 1}`).toEqual(whole[p]));
    expect(progress.length).toBeGreaterThan(5);
    expect(progress.at(-1)).toBe(body.length);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
  });
});

describe('a long PDF table walked in pieces', () => {
  const align = [undefined, undefined, undefined, 'right'] as const;
  /** A walk over `rows` in pieces of `size`, each a fresh copy, as pages come from the core. */
  const walkOf =
    (rows: string[][], size: number, seen?: (given: number) => void): TableRows =>
    async (each) => {
      for (let at = 0; at < rows.length; at += size) {
        seen?.(at);
        await each(rows.slice(at, at + size).map((r) => [...r]));
      }
    };
  const measured = (doc: ReturnType<typeof newPdf>, rows: string[][], size: number) => {
    const measure = new TableMeasure(doc, head, 120);
    for (let at = 0; at < rows.length; at += size) measure.add(rows.slice(at, at + size));
    return measure;
  };

  it('is the table drawn at once, laid out while the rows come, and its file is the document output', async () => {
    const once = start();
    pdfTable(once.doc, head, body, once.y, [...align], foot);
    const walked = start();
    const measure = measured(walked.doc, body, 37);
    const laidOut: number[] = [];
    // Each piece is asked for only once the rows before the last piece and one more are laid
    // out: the layout never holds more than that.
    const ahead: number[] = [];
    await pdfLongTable(
      walked.doc,
      head,
      { measure, rows: walkOf(body, 37, (given) => ahead.push(given - (laidOut.at(-1) ?? 0))) },
      walked.y,
      [...align],
      foot,
      (done) => laidOut.push(done),
      120,
    );
    expect(Math.max(...ahead)).toBeLessThanOrEqual(120 + 37);
    expect(laidOut.at(-1)).toBe(body.length);

    // The glyphs noted once each embed the same font as those noted each time drawn.
    const embedded = (doc: ReturnType<typeof newPdf>) => {
      const font = (doc.internal as unknown as { getFont: (name: string, style: string) => { metadata: { glyIdsUsed: number[]; subset: { encode: (ids: number[], format: number) => number[] } } } }).getFont('DejaVuSans', 'normal');
      return { glyphs: font.metadata.glyIdsUsed.length, file: Buffer.from(font.metadata.subset.encode(font.metadata.glyIdsUsed, 1)) };
    };
    expect(embedded(walked.doc).glyphs).toBeLessThan(embedded(once.doc).glyphs / 100);
    expect(embedded(walked.doc).file.equals(embedded(once.doc).file)).toBe(true);

    const bytes = pdfBytes(walked.doc);
    expect(Buffer.from(bytes).equals(Buffer.from(walked.doc.output('arraybuffer')))).toBe(true);
    const whole = await pages(once.doc.output('arraybuffer'));
    const laid = await pages(bytes.slice().buffer);
    expect(laid.length).toBe(whole.length);
    laid.forEach((texts, p) => expect(texts, `page ${p + 1}`).toEqual(whole[p]));
  });

  it('draws a table of one piece from its measure, without a second walk', async () => {
    const short = body.slice(0, 100);
    const once = start();
    pdfTable(once.doc, head, short, once.y, [...align], foot);
    const walked = start();
    const measure = measured(walked.doc, short, 30);
    await pdfLongTable(walked.doc, head, { measure, rows: () => Promise.reject(new Error('walked again')) }, walked.y, [...align], foot, undefined, 120);
    expect(await pages(pdfBytes(walked.doc).slice().buffer)).toEqual(await pages(once.doc.output('arraybuffer')));
  });

  // The second walk stops at the first fingerprint of the first walk it passes (one every
  // piece of 120 rows or so: after 150, 300, 450 and 600 rows) that differs, else at its end.
  it.each([
    ['a row changed', body.map((r, i) => (i === 420 ? [r[0], r[1], 'Другой клиент', r[3]] : r)), 450],
    ['a row less', body.slice(0, -1), 699],
    ['a row more', [...body, body[0]], 701],
    ['a row came first', [body[699], ...body.slice(0, -1)], 150],
  ])('is not finished when the second walk gives other rows: %s', async (_, second, stopsAt) => {
    const walked = start();
    const measure = measured(walked.doc, body, 50);
    let given = 0;
    const rows = walkOf(second, 50, (at) => (given = Math.min(second.length, at + 50)));
    await expect(pdfLongTable(walked.doc, head, { measure, rows }, walked.y, [...align], foot, undefined, 120)).rejects.toBeInstanceOf(RowsChangedError);
    expect(given).toBe(stopsAt);
  });
});
