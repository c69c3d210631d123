// @vitest-environment node
// A long table laid out page by page is the table drawn at once: the same pages with the same
// texts where they were, read back by a real reader, and its progress is reported.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { newPdf, pdfHeading, pdfLongTable, pdfTable } from '@/lib/export/pdf';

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
