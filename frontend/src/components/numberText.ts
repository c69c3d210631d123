// The numeric input's text rules.

/** The number a typed text means: blanks dropped, "," as ".", other characters dropped; with
 *  several points the first part, a point, and the rest joined ("1.2.3" → 1.23); "" and "." → 0. */
export function parseNumericText(text: string): number {
  const cleaned = text.replace(/\s+/g, '').replace(/,/g, '.').replace(/[^0-9.]/g, '');
  if (cleaned === '' || cleaned === '.') return 0;
  const parts = cleaned.split('.');
  const joined = parts.length > 1 ? `${parts[0]}.${parts.slice(1).join('')}` : cleaned;
  const n = Number(joined);
  return Number.isFinite(n) ? n : 0;
}

/** The shown text: 0 → ""; the integer part grouped by blanks of three, the fraction kept. */
export function groupNumber(value: number): string {
  if (!value) return '';
  const text = String(value);
  const negative = text.startsWith('-');
  const body = negative ? text.slice(1) : text;
  const [int, frac] = body.split('.');
  const grouped = (int ?? '').replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return `${negative ? '-' : ''}${grouped}${frac !== undefined ? `.${frac}` : ''}`;
}

/** A page box's text as a 0-based page index, clamped to 1..max(pageCount, 1). */
export function pageIndexFromBox(text: string, pageCount: number): number {
  const n = Number.parseInt(text.replace(/\D/g, ''), 10);
  const page = Number.isFinite(n) ? n : 1;
  return Math.min(Math.max(page, 1), Math.max(pageCount, 1)) - 1;
}
