// A failure as the person at the till reads it: a sentence in the page's language, never the
// core's code, its category prefix, a database message or a server's JSON.
//
//   errorSentence('validation_error.product_group_required')  // "Выберите группу товара"
//   errorSentence('database_error.UNIQUE constraint failed: products.bar_code')
//                                                             // "Значение поля «Штрих-код» уже есть …"
//   errorSentence('Смена уже открыта')                         // a sentence stays as it is
//
// Catalogue keys give their text; the core's codes are looked up in the catalogue groups of
// their kind; free texts of the core are recognised by what they say (a database constraint, a
// missing printer, a server that refused); what is left of a kind that never carries a sentence
// (database and general failures, English texts of libraries) becomes that kind's sentence. A
// sentence the core wrote in Russian is kept.
import { translate } from '@/i18n';

const KINDS = ['dispenser_error', 'validation_error', 'db_data_not_found', 'database_error', 'general_error', 'store_fail_to_create'] as const;
type Kind = (typeof KINDS)[number];

/** The sentence of a kind whose own text says nothing to a person. */
const KIND_SENTENCE: Record<Kind, string> = {
  dispenser_error: 'error.dispenser',
  validation_error: 'error.general',
  db_data_not_found: 'error.not_found',
  database_error: 'error.database',
  general_error: 'error.general',
  store_fail_to_create: 'error.store_fail_to_create',
};

/** Where a code of each kind may have its text, first match wins. */
const CODE_GROUPS: Record<Kind | 'bare', string[]> = {
  dispenser_error: ['dispenser_control', 'error', 'db_data_not_found', 'validation_error'],
  validation_error: ['validation_error', 'dispenser_control', 'error', 'card_ident.error'],
  db_data_not_found: ['db_data_not_found', 'card_ident.error', 'error'],
  database_error: ['error'],
  general_error: ['error'],
  store_fail_to_create: ['error'],
  bare: ['error', 'validation_error', 'db_data_not_found', 'dispenser_control', 'card_ident.error'],
};

const CODE = /^[a-z][a-z0-9_]*$/;
const CYRILLIC = /[\u0400-\u04FF]/;

function catalogueText(key: string): string | null {
  const text = translate(key);
  return text !== key ? text : null;
}

function codeText(code: string, groups: string[]): string | null {
  for (const g of groups) {
    const text = catalogueText(`${g}.${code}`);
    if (text) return text;
  }
  return null;
}

function fieldName(column: string): string {
  return catalogueText(`error.field.${column}`) ?? translate('error.field.other');
}

/** Free texts recognised by what they say, in any kind. */
const PATTERNS: { test: RegExp; sentence: (m: RegExpExecArray) => string }[] = [
  { test: /UNIQUE constraint failed: \w+\.(\w+)/, sentence: (m) => translate('error.duplicate_value', { field: fieldName(m[1]) }) },
  { test: /NOT NULL constraint failed: \w+\.(\w+)/, sentence: (m) => translate('error.required_value', { field: fieldName(m[1]) }) },
  { test: /FOREIGN KEY constraint failed/, sentence: () => translate('error.linked_record') },
  { test: /no (default )?printer|printer not found/i, sentence: () => translate('error.no_printer') },
  { test: /Setup code not found or expired/i, sentence: () => translate('error.setup_code_expired') },
  { test: /\((401|403)\)|\b(401|403) (Unauthorized|Forbidden)/, sentence: () => translate('error.server_login_refused') },
  { test: /timed? ?out/i, sentence: () => translate('error.timeout') },
  { test: /could not connect|couldn't connect|connection refused|failed to connect|could not resolve/i, sentence: () => translate('error.server_unreachable') },
  { test: /^bridge (closed|connection failed)$/, sentence: () => translate('error.connection_lost') },
  { test: /^Command \S+ (not found|not allowed by ACL)$/, sentence: () => translate('error.unavailable_here') },
];

function recognised(text: string): string | null {
  for (const p of PATTERNS) {
    const m = p.test.exec(text);
    if (m) return p.sentence(m);
  }
  return null;
}

/** A Russian sentence of the core, without what a server or library answered appended to it
 *  (a JSON answer, or a text after the colon in another language). */
function coreSentence(text: string): string | null {
  const plain = text.replace(/:?\s*[{[][\s\S]*$/, '').trim();
  if (!plain || !CYRILLIC.test(plain)) return null;
  const colon = plain.indexOf(':');
  if (colon > 0 && CYRILLIC.test(plain.slice(0, colon)) && !CYRILLIC.test(plain.slice(colon + 1))) return plain.slice(0, colon).trim();
  return plain;
}

function ofKind(kind: Kind, rest: string): string {
  const body = rest.trim();
  if (CODE.test(body)) return codeText(body, CODE_GROUPS[kind]) ?? translate(KIND_SENTENCE[kind]);
  return recognised(body) ?? coreSentence(body) ?? translate(KIND_SENTENCE[kind]);
}

/** English texts of the bridge or a library, which a person should not be shown. */
const TECHNICAL = /^(Unknown (API )?error|Failed to |Could not |Cannot |Invalid |Error\b|No such |Internal )/;

/** The sentence to show for a failure text (or a catalogue key). */
export function errorSentence(text: string | null | undefined): string {
  const raw = (text ?? '').trim();
  if (!raw) return translate('error.unknown_error');
  const known = catalogueText(raw);
  if (known) return known;
  const dot = raw.indexOf('.');
  const kind = dot > 0 ? (raw.slice(0, dot) as Kind) : null;
  if (kind && (KINDS as readonly string[]).includes(kind)) return ofKind(kind, raw.slice(dot + 1));
  if (CODE.test(raw)) return codeText(raw, CODE_GROUPS.bare) ?? translate('error.general');
  const found = recognised(raw);
  if (found) return found;
  if (TECHNICAL.test(raw) && !CYRILLIC.test(raw)) return translate('error.general');
  return raw;
}

/** The sentence of a thrown failure. */
export function failureSentence(e: unknown): string {
  if (e instanceof Error) return errorSentence(e.message);
  return errorSentence(typeof e === 'string' ? e : '');
}
