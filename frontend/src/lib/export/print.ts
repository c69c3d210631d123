// The printable page: a whole HTML document built from the rows, every text from data escaped
// and the two markup fragments a screen may pass sanitised; printed from a hidden frame whose
// sandbox runs no script.
import { translate } from '@/i18n';
import { escapeHtml, sanitizeHtml } from '@/lib/html';
import { cellText } from '@/lib/export/values';
import type { PrintDescription } from '@/lib/export/types';
import { plainText } from '@/lib/text';
import { formatDateTime } from '@/lib/format';

const STYLE = (size: string, orientation: string) => `
@page { size: ${size} ${orientation}; margin: 15mm; }
body { font-family: Arial, sans-serif; font-size: 12px; color: #000; margin: 0; }
.header { text-align: center; margin-bottom: 12px; }
.header h1 { font-size: 18px; margin: 0 0 4px; }
.header h2 { font-size: 14px; font-weight: normal; margin: 0; }
.metadata { margin-bottom: 10px; }
.metadata-item { margin: 2px 0; }
.metadata-item .label { font-weight: bold; }
table { width: 100%; border-collapse: collapse; }
th, td { border: 1px solid #000; padding: 8px; }
th { background: #f0f0f0; }
tbody tr:nth-child(even) { background: #fafafa; }
.footer { display: flex; justify-content: space-between; margin-top: 12px; font-size: 10px; }
.section { margin: 12px 0; }
.section h3 { font-size: 14px; margin: 0 0 6px; }
.num { text-align: right; }
.total td, .total { font-weight: bold; }
.ok { color: #15803d; }
.warn { color: #c2410c; }
.box-ok { border: 2px solid #15803d; padding: 8px; }
.box-warn { border: 2px solid #c2410c; padding: 8px; }
`;

/** The page as HTML text. */
export function buildPrintHtml<Row>(rows: readonly Row[], d: PrintDescription<Row>, now = new Date()): string {
  const title = escapeHtml(d.title ?? '');
  const metadata = Object.entries(d.metadata ?? {})
    .map(([label, value]) => `<div class="metadata-item"><span class="label">${escapeHtml(label)}:</span> ${escapeHtml(plainText(value))}</div>`)
    .join('');
  let body: string;
  if (d.customHTML !== undefined) {
    body = sanitizeHtml(d.customHTML);
  } else {
    const head = d.columns
      .map((c) => `<th${c.width ? ` style="width:${Math.round(c.width)}ch"` : ''}>${escapeHtml(c.header)}</th>`)
      .join('');
    const cells = rows
      .map((row) => `<tr>${d.columns.map((c) => `<td style="text-align:${c.align ?? 'left'}">${escapeHtml(cellText(c, row))}</td>`).join('')}</tr>`)
      .join('\n');
    body = `${d.preTableHTML ? sanitizeHtml(d.preTableHTML) : ''}<table><thead><tr>${head}</tr></thead><tbody>${cells}</tbody></table>`;
  }
  let footer = '';
  if (d.showFooter !== false) {
    const printed = translate('print.printed_at', { date: formatDateTime(now) });
    const count = d.customHTML === undefined ? ` | ${translate('print.records', { total: rows.length })}` : '';
    footer = `<div class="footer"><span>${escapeHtml(d.footerText ?? '')}</span><span>${escapeHtml(printed + count)}</span></div>`;
  }
  const orientation = d.orientation ?? 'portrait';
  return `<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; img-src data:">
<title>${title}</title><style>${STYLE(d.pageSize ?? 'A4', orientation)}</style></head>
<body><div class="header"><h1>${title}</h1>${d.subtitle ? `<h2>${escapeHtml(d.subtitle)}</h2>` : ''}</div>
<div class="metadata">${metadata}</div>
${body}
${footer}
</body></html>`;
}

/** Prints the page from a hidden frame: after it loads and 100 ms more, then removes it 1 s later. */
export function printHtml(html: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    // Same origin so that the page may call its print; no script of the document runs.
    frame.setAttribute('sandbox', 'allow-same-origin allow-modals');
    frame.setAttribute('aria-hidden', 'true');
    frame.dataset.testid = 'print-frame';
    frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;';
    frame.onload = () => {
      setTimeout(() => {
        try {
          frame.contentWindow?.focus();
          frame.contentWindow?.print();
          resolve();
        } catch (e) {
          reject(e instanceof Error ? e : new Error(String(e)));
        } finally {
          setTimeout(() => frame.remove(), 1000);
        }
      }, 100);
    };
    frame.srcdoc = html;
    document.body.appendChild(frame);
  });
}
