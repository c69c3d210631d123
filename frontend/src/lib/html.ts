// HTML built from data: escape texts, sanitise markup that must stay markup.
import DOMPurify from 'dompurify';
import { plainText } from '@/lib/text';

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** The text as HTML text content or attribute value. */
export function escapeHtml(text: unknown): string {
  return plainText(text).replace(/[&<>"']/g, (c) => ENTITIES[c] ?? c);
}

/** Markup from data (templates, pre-table HTML) without scripts, handlers or frames. */
export function sanitizeHtml(markup: string): string {
  return DOMPurify.sanitize(markup, {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'iframe', 'object', 'embed', 'form'],
    FORBID_ATTR: ['style'],
  });
}
