// Writes src/api/commands.ts, the table of the core's commands as the front end calls them, from
// the command rows (src/commands/<area>/*_commands.cpp): each command's name, its arguments (a
// record under "params", flat keys, or none), its reply record and its reply form (an envelope
// {"error", "result": {"data"}} or the value itself).
//
//   node scripts/commands.mjs          rewrite src/api/commands.ts
//   node scripts/commands.mjs --check  exit 1 when the file is not what the rows give
//
// The reply record is the body's declared result (`-> Result<T>`, `Result<T>(…)`) or the declared
// result of the use case the body returns (found in the headers under src/); a reply that cannot
// be told is `unknown` and its shape is not checked. A unit test runs the check too.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readOutput as readRecords, runGenerator, splitTop, stripComments } from './records.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
export const SOURCES_DIR = join(here, '../../src');
export const OUTPUT = join(here, '../src/api/commands.ts');

const SCALARS = new Map([
  ['std::string', ['string', 'text']],
  ['std::string_view', ['string', 'text']],
  ['SecretText', ['string', 'text']],
  ['bool', ['boolean', 'flag']],
  ['double', ['number', 'number']],
  ['float', ['number', 'number']],
  ['int', ['number', 'number']],
  ['unsigned', ['number', 'number']],
  ['std::size_t', ['number', 'number']],
  ['Decimal', ['R.Decimal', 'decimal']],
  ['UtcTime', ['R.DateTime', 'text']],
  ['CalendarDate', ['R.CalendarDate', 'text']],
  ['Json', ['unknown', 'any']],
  ['void', ['null', 'none']],
]);

/** The text from `open` (an index of '(' '{' or '<') to its closing partner, both excluded. */
function balanced(text, open) {
  const pairs = { '(': ')', '{': '}', '<': '>' };
  const o = text[open];
  const c = pairs[o];
  let depth = 1;
  let i = open + 1;
  for (; i < text.length && depth > 0; i += 1) {
    if (text[i] === o) depth += 1;
    else if (text[i] === c && !(c === '>' && text[i - 1] === '-')) depth -= 1;
  }
  return { inner: text.slice(open + 1, i - 1), end: i };
}

function templateArgs(type) {
  const open = type.indexOf('<');
  return splitTop(balanced(type, open).inner);
}

function clean(type) {
  return type.replace(/\s+/g, ' ').replace(/^const\s+/, '').replace(/&$/, '').trim().replace(/^(records|types|dorvant|usecases|station|repositories)::/, '');
}

/** Every `.hpp` below dir, as text without comments. */
function headers(dir) {
  const out = [];
  for (const entry of readdirSync(dir).sort()) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) out.push(...headers(path));
    else if (entry.endsWith('.hpp')) out.push(stripComments(readFileSync(path, 'utf8')));
  }
  return out;
}

/** The texts that open the namespace `ns` (`usecases` → `namespace dorvant::usecases {`). */
function inNamespace(texts, ns) {
  const re = new RegExp(`namespace\\s+(?:\\w+::)*${ns}\\s*\\{`);
  return texts.filter((text) => re.test(text));
}

/**
 * The declared `Result<T>` of a function named `fn` (qualified or not) in the texts; null when none
 * or several differ. A qualified name is looked up in its namespace's texts first.
 */
function declaredResult(texts, qualified) {
  const parts = qualified.split('::');
  const fn = parts.pop();
  if (parts.length) {
    const own = inNamespace(texts, parts[parts.length - 1]);
    const found = own.length ? declaredResultOf(own, fn) : null;
    if (found) return found;
  }
  return declaredResultOf(texts, fn);
}

function declaredResultOf(texts, fn) {
  const found = new Set();
  const re = new RegExp(`(?:types::)?Result<`, 'g');
  for (const text of texts) {
    re.lastIndex = 0;
    let m;
    while ((m = re.exec(text))) {
      const { inner, end } = balanced(text, m.index + m[0].length - 1);
      const after = /^\s*([\w:]+)\s*\(/.exec(text.slice(end));
      if (after && after[1].replace(/^.*::/, '') === fn) found.add(clean(inner));
    }
  }
  return found.size === 1 ? [...found][0] : null;
}

/** Command names written as the first text of each row in a table's text. */
function tableNames(text) {
  return [...text.matchAll(/\{\s*(?:std::pair\s*\{\s*)?"([a-z][a-z0-9_]*)"/g)].map((m) => m[1]);
}

/** Where the top-level function holding `at` starts (functions open at the line's start). */
function functionStart(text, at) {
  return text.lastIndexOf('\n}', at) + 1;
}

/** The names a loop over a table gives to a row named by a variable, or [] when there is no loop. */
function loopNames(text, at) {
  const before = text.slice(0, at);
  const loop = before.lastIndexOf('for (');
  if (loop < functionStart(text, at)) return [];
  const { inner: head, end: headEnd } = balanced(text, loop + 4);
  // Only a call inside the loop's body is one of its rows.
  const body = /^\s*\{/.exec(text.slice(headEnd));
  if (!body || balanced(text, headEnd + body[0].length - 1).end <= at) return [];
  const range = head.slice(head.indexOf(':') + 1).trim();
  if (/^[A-Za-z_]\w*$/.test(range)) {
    const def = new RegExp(`\\b${range}\\s*(?:\\[\\])?\\s*=?\\s*\\{`).exec(text);
    return def ? tableNames(balanced(text, def.index + def[0].length - 1).inner) : [];
  }
  return tableNames(range);
}

/**
 * Rows named by the fields of a table passed to a template that registers several commands:
 *   template <class Dto, class Record> void register_table(Router& router, const Table<Dto, Record>& t)
 *   register_table<records::UnitDTO, records::UnitEntity>(router, {"get_units", …, uc::get_units, …});
 * Each use gives [{name, types: template parameter → argument, results: field → C++ result}].
 */
function tableUses(text, at, field) {
  const start = functionStart(text, at);
  const head = /template\s*<([^>]*)>\s*void\s+(\w+)\s*\([^,]*,\s*const\s+(\w+)<[^>]*>&\s*(\w+)\s*\)/.exec(text.slice(start, at));
  if (!head || head[4] !== field.split('.')[0]) return [];
  const params = head[1].split(',').map((p) => p.replace(/^\s*(class|typename)\s+/, '').trim());
  const def = new RegExp(`struct\\s+${head[3]}\\s*\\{`).exec(text);
  if (!def) return [];
  const body = balanced(text, def.index + def[0].length - 1).inner;
  const names = (/std::string_view\s+([^;]+);/.exec(body)?.[1] ?? '').split(',').map((n) => n.trim());
  const results = new Map();
  for (const m of body.matchAll(/(?:types::)?Result</g)) {
    const { inner, end } = balanced(body, m.index + m[0].length - 1);
    const ptr = /^\s*\(\*(\w+)\)/.exec(body.slice(end));
    if (ptr) results.set(ptr[1], clean(inner));
  }
  const uses = [];
  for (const m of text.matchAll(new RegExp(`\\b${head[2]}\\s*<`, 'g'))) {
    const targs = balanced(text, m.index + m[0].length - 1);
    const paren = /^\s*\(/.exec(text.slice(targs.end));
    if (!paren) continue;
    const [, init = ''] = splitTop(balanced(text, targs.end + paren[0].length - 1).inner);
    const values = splitTop(init.startsWith('{') ? balanced(init, 0).inner : '');
    const index = names.indexOf(field.split('.')[1]);
    const name = /^"([^"]+)"$/.exec(values[index] ?? '')?.[1];
    if (!name) continue;
    const types = new Map(params.map((p, i) => [p, clean(splitTop(targs.inner)[i] ?? '')]));
    uses.push({ name, types, results });
  }
  return uses;
}

function substitute(type, types) {
  return type.replace(/\b\w+\b/g, (w) => types.get(w) ?? w);
}

/** The calls of `command` and `answer` in one area's text. */
function calls(text) {
  const out = [];
  const re = /\b(command|answer)\s*(<)?/g;
  let m;
  while ((m = re.exec(text))) {
    let at = re.lastIndex;
    let targ = '';
    if (m[2]) {
      const t = balanced(text, at - 1);
      targ = t.inner.trim();
      at = t.end;
    }
    const paren = /^\s*\(/.exec(text.slice(at));
    if (!paren) continue;
    const args = balanced(text, at + paren[0].length - 1);
    const parts = splitTop(args.inner);
    if (parts[0] !== 'router' && parts[0] !== 'r') continue;
    out.push({ kind: m[1], targ, row: parts[1] ?? '', body: parts.slice(2).join(','), at: m.index });
    re.lastIndex = args.end;
  }
  return out;
}

/** `own` or `envelope` for a row's form, written out or through a constant of the file. */
function replyForm(value, text) {
  if (!value) return null;
  const constant = new RegExp(`\\b${value.trim()}\\s*=\\s*(?:commands::)?ReplyForm::(\\w+)`).exec(text);
  const form = constant ? constant[1] : /ReplyForm::(\w+)/.exec(value)?.[1];
  return form === 'Own' ? 'own' : form === 'Envelope' ? 'envelope' : null;
}

/** The row's fields: name (a text or the variable naming it), form and flat keys. */
function rowFields(row, text) {
  let inner = row.startsWith('{') ? balanced(row, 0).inner : '';
  // A row made by a helper of the file from the command's name: `by_charge_point("csms_x")`.
  const made = /^(\w+)\s*\(\s*"([a-z][a-z0-9_]*)"/.exec(row);
  if (made) {
    const def = new RegExp(`\\b${made[1]}\\s*(?:=\\s*\\[[^\\]]*\\])?\\s*\\([^)]*\\)[^{]*\\{`).exec(text);
    const init = def ? /\{\s*\.name\b/.exec(text.slice(def.index)) : null;
    const fields = init ? rowFields(balanced(text, def.index + init.index).inner.replace(/^/, '{') + '}', text) : null;
    return { ...(fields ?? { field: null, form: null, keys: [] }), name: made[2], field: null };
  }
  if (!inner) {
    // A row kept in a variable: `const Command<A> spec{row.name, …};`
    const def = new RegExp(`\\b${row}\\s*\\{`).exec(text);
    if (def) inner = balanced(text, def.index + def[0].length - 1).inner;
  }
  const parts = splitTop(inner);
  const named = (key) => parts.find((p) => p.startsWith(`.${key}`))?.replace(/^\.\w+\s*=\s*/, '');
  const name = named('name') ?? parts[0] ?? '';
  const field = /^\w+\.\w+$/.test(name) ? name : null;
  const keysText = named('keys') ?? parts.find((p) => /^\{\s*"/.test(p)) ?? '';
  return {
    name: /^"([^"]+)"$/.exec(name)?.[1] ?? null,
    field,
    form: replyForm(named('form') ?? parts.find((p) => p.includes('ReplyForm::')), text),
    keys: [...keysText.matchAll(/"([^"]+)"/g)].map((k) => k[1]),
  };
}

/** The C++ type the body answers, or null when it cannot be told. */
function replyType(body, text, headerTexts) {
  const trailing = /\)\s*(?:mutable\s*)?->\s*(?:types::)?(Result)</.exec(body);
  if (trailing) return clean(balanced(body, trailing.index + trailing[0].length - 1).inner);
  if (/->\s*(?:commands::)?Reply\b/.test(body)) return null;
  // A function named as the body, a template's instance too (`create<Kind::Sale>`).
  const named = /^([\w:]+)\s*(?:<[^()]*>)?$/.exec(body.trim());
  if (named) return declaredResult([text], named[1].replace(/^.*::/, ''));
  const ret = /\breturn\s+(?:std::move\()?/.exec(body);
  if (!ret) return null;
  let expr = body.slice(ret.index + ret[0].length);
  const made = /^(?:types::)?Result</.exec(expr);
  if (made) return clean(balanced(expr, made[0].length - 1).inner);
  // A local answered as it was made: `auto page = usecases::list(…); … return page;`
  const local = /^(\w+)\s*;/.exec(expr);
  if (local) {
    const def = new RegExp(`\\bauto\\s+${local[1]}\\s*=\\s*`).exec(body);
    if (def) expr = body.slice(def.index + def[0].length);
  }
  const fn = /^([\w:]+)\s*\(/.exec(expr);
  if (!fn) return null;
  return declaredResult([text], fn[1].replace(/^.*::/, '')) ?? declaredResult(headerTexts, fn[1]);
}

/** [TypeScript type, shape kind] of a C++ type. */
function tsType(type, known, aliases) {
  const t = clean(type);
  if (aliases.has(t)) return tsType(aliases.get(t), known, aliases);
  if (SCALARS.has(t)) return SCALARS.get(t);
  if (/^std::u?int\d+_t$/.test(t)) return ['number', 'number'];
  if (t.startsWith('std::optional<')) {
    const [ts, kind] = tsType(templateArgs(t)[0], known, aliases);
    return [`${ts} | null`, kind];
  }
  if (t.startsWith('std::vector<')) {
    const [inner] = tsType(templateArgs(t)[0], known, aliases);
    return [/[ |]/.test(inner) ? `(${inner})[]` : `${inner}[]`, 'list'];
  }
  if (t.startsWith('std::map<') || t.startsWith('std::unordered_map<'))
    return [`Record<string, ${tsType(templateArgs(t)[1], known, aliases)[0]}>`, 'record'];
  if (t.startsWith('PagedResponse<'))
    return [`R.PagedResponse<${templateArgs(t).map((a) => tsType(a, known, aliases)[0]).join(', ')}>`, 'record'];
  if (known.has(t)) return [`R.${t}`, known.get(t)];
  return ['unknown', 'any'];
}

/** The record and enumeration names of records.ts: name → the shape of its value. */
function knownRecords(recordsText) {
  const known = new Map();
  // Interfaces are records, unions of texts are enumerations; other aliases are not checked.
  for (const m of recordsText.matchAll(/^export (interface|type) (\w+)( = ')?/gm))
    known.set(m[2], m[1] === 'interface' ? 'record' : m[3] ? 'text' : 'any');
  for (const name of ['Decimal', 'DateTime', 'CalendarDate', 'DateRange', 'Json', 'LazyTableStateDTO', 'PagedResponse']) known.delete(name);
  return known;
}

const PREAMBLE = `// Generated by scripts/commands.mjs from the core's command rows (src/commands): do not edit;
// run \`node scripts/commands.mjs\` after a command row changes there.
import type * as R from '@/api/records';

/** What a command's reply must look like: \`any\` is not checked. */
export type ReplyShape = 'list' | 'record' | 'text' | 'number' | 'decimal' | 'flag' | 'none' | 'any';

/** How one command is called and answered. */
export interface CommandRow {
  /** \`params\`: one record under "params"; \`flat\`: the keys themselves; \`none\`: nothing. */
  readonly args: 'params' | 'flat' | 'none';
  /** \`envelope\`: {"error", "result": {"data"}}; \`own\`: the value itself, failures reject. */
  readonly form: 'envelope' | 'own';
  readonly reply: ReplyShape;
}
`;

/**
 * Replies a command writes by hand (its body answers a `Reply` or a `Json` it makes itself), as
 * the body writes them: [TypeScript type, shape]. A reply the body declares is read from the body.
 */
const WRITTEN_REPLIES = new Map([
  ['add_item_to_order', ['[R.OrderEntity, R.ProductEntity]', 'list']],
  // The mobile till's update offer (usecases::android_update_info_json) and the downloaded package's path.
  ['android_update_check', ['{ available: boolean; version: string; notes: string; pub_date: string; url: string }', 'record']],
  ['android_update_download', ['string', 'text']],
  // The charging service's commands answer its records as they are, written by the body.
  ...[
    ['csms_analytics_energy', 'R.CsmsEnergyData'],
    ['csms_analytics_peak_hours', 'R.CsmsPeakHoursData'],
    ['csms_analytics_revenue', 'R.CsmsRevenueData'],
    ['csms_analytics_station_uptime', 'R.CsmsStationUptimeData'],
    ['csms_analytics_summary', 'R.CsmsAnalyticsSummary'],
    ['csms_block_id_tag', 'R.CsmsIdTag'],
    ['csms_change_availability', 'R.CommandResponse'],
    ['csms_change_configuration', 'R.CommandResponse'],
    ['csms_clear_cache', 'R.CommandResponse'],
    ['csms_connect', 'R.CsmsConnectionStatus'],
    ['csms_connect_with_jwt', 'R.CsmsConnectionStatus'],
    ['csms_create_api_key', 'R.CsmsCreatedApiKeyResponse'],
    ['csms_create_charge_point', 'R.CsmsChargePoint'],
    ['csms_create_id_tag', 'R.CsmsIdTag'],
    ['csms_disconnect', 'R.CsmsConnectionStatus'],
    ['csms_force_stop_transaction', 'R.CommandResponse'],
    ['csms_get_charge_point', 'R.CsmsChargePoint'],
    ['csms_get_configuration', 'R.CsmsConfigurationResponse'],
    ['csms_get_id_tag', 'R.CsmsIdTag'],
    ['csms_get_status', 'R.CsmsConnectionStatus'],
    ['csms_get_transaction_stats', 'R.CsmsTransactionStats'],
    ['csms_login', 'R.CsmsLoginResult'],
    ['csms_logout', 'R.CsmsConnectionStatus'],
    ['csms_monitoring_stats', 'R.CsmsMonitoringStats'],
    ['csms_quick_setup', 'R.CsmsQuickSetupResult'],
    ['csms_reset_charge_point', 'R.CommandResponse'],
    ['csms_test_connection', 'R.CsmsConnectionStatus'],
    ['csms_trigger_message', 'R.CommandResponse'],
    ['csms_unblock_id_tag', 'R.CsmsIdTag'],
    ['csms_unlock_connector', 'R.CommandResponse'],
    ['csms_update_id_tag', 'R.CsmsIdTag'],
  ].map(([name, type]) => [name, [type, 'record']]),
  ...[
    ['csms_get_active_transactions', 'R.CsmsTransaction[]'],
    ['csms_get_charge_points', 'R.CsmsChargePoint[]'],
    ['csms_get_ev_shift_data', 'R.EvShiftConnectorRow[]'],
    ['csms_get_linked_dispensers', 'R.LinkedDispenserDTO[]'],
    ['csms_get_transactions', 'R.CsmsTransaction[]'],
    ['csms_list_api_keys', 'R.CsmsApiKey[]'],
    ['csms_list_id_tags', 'R.CsmsIdTag[]'],
    ['csms_monitoring_heartbeats', 'R.CsmsHeartbeatInfo[]'],
  ].map(([name, type]) => [name, [type, 'list']]),
  // A status or "ok" text; the charge's order id; "Зарядка остановлена"; "Зарядка рассчитана".
  ...[
    'csms_delete_charge_point', 'csms_delete_id_tag', 'csms_remote_start', 'csms_remote_stop', 'csms_reset_ev_shifts',
    'csms_revoke_api_key', 'csms_update_connector_pricing', 'ev_settle_held_charge', 'ev_start_charging',
    'ev_stop_charging',
  ].map((name) => [name, ['string', 'text']]),
  ['get_all_products', ['R.ProductEntity[]', 'list']],
  ['get_last_income_prices', ['Record<string, R.Decimal>', 'record']],
  // The movement report's page (records/movement_report_reply.hpp): asked with products_by_page,
  // its lines' products are {id} alone and the page's products come once under `products`.
  ['get_movement_report', ['R.PagedResponse<R.OrderEntity, R.MovementReport> & { products?: R.ProductEntity[] }', 'record']],
  ['get_ports', ['string[]', 'list']],
  ['get_products', ['R.ProductEntity[]', 'list']],
  ['get_summary_totals_by_nozzle', ['Record<string, R.NozzleSummaryTotals>', 'record']],
  ['set_title', ['null', 'none']],
  [
    'sync_get_status',
    ['{ state: string; pending_changes: number; last_sync_at: string | null; device_id?: string | null; company_id?: string | null }', 'record'],
  ],
]);

/** The TypeScript of the given command sources ({file, text}) against the record names and headers. */
export function generateFrom(sources, recordsText, headerTexts) {
  const known = knownRecords(recordsText);
  // Result types named in the headers (`using OrderPage = records::PagedResponse<…>;`).
  const headerAliases = new Map();
  for (const header of headerTexts)
    for (const a of header.matchAll(/\busing\s+(\w+)\s*=\s*([^;]+);/g)) if (!a[2].includes('(') && !known.has(a[1])) headerAliases.set(a[1], a[2].trim());
  const rows = new Map();
  for (const { text: source } of sources) {
    const text = stripComments(source);
    const aliases = new Map(headerAliases);
    for (const a of text.matchAll(/\busing\s+(\w+)\s*=\s*([^;]+);/g)) aliases.set(a[1], a[2].trim());
    const add = (name, call, fields, targ, cxxReply, types) => {
      const argType = clean(aliases.get(targ) ?? targ);
      let args = 'none';
      let argTs = 'void';
      if (argType.startsWith('Flat<')) {
        args = 'flat';
        const flat = templateArgs(argType);
        argTs = `{ ${fields.keys.map((k, i) => `${k}: ${tsType(flat[i] ?? '', known, aliases)[0]}`).join('; ')} }`;
      } else if (argType && argType !== 'NoArgs') {
        args = 'params';
        argTs = tsType(argType, known, aliases)[0];
      }
      const reply = cxxReply && substitute(cxxReply, types);
      const told = reply ? tsType(reply, known, aliases) : ['unknown', 'any'];
      const [replyTs, shape] = told[0] === 'unknown' ? (WRITTEN_REPLIES.get(name) ?? told) : told;
      const form = fields.form ?? (call.kind === 'answer' ? 'own' : 'envelope');
      rows.set(name, { args, argTs, replyTs, shape, form });
    };
    for (const call of calls(text)) {
      const fields = rowFields(call.row, text);
      const uses = fields.name || !fields.field ? [] : tableUses(text, call.at, fields.field);
      for (const use of uses) {
        // A body calling a function the table holds answers that function's result.
        const capture = /\[(\w+)\s*=\s*\w+\.(\w+)\]/.exec(call.body);
        const held = capture && new RegExp(`return\\s+${capture[1]}\\(`).test(call.body) ? use.results.get(capture[2]) : null;
        add(use.name, call, fields, substitute(call.targ, use.types), held ?? replyType(call.body, text, headerTexts), use.types);
      }
      if (uses.length) continue;
      const names = fields.name ? [fields.name] : loopNames(text, call.at);
      for (const name of names) add(name, call, fields, call.targ, replyType(call.body, text, headerTexts), new Map());
    }
  }
  const sorted = [...rows].sort(([a], [b]) => a.localeCompare(b));
  let out = PREAMBLE;
  out += '\n/** Each command\'s argument object and the value its reply carries. */\nexport interface Commands {\n';
  for (const [name, r] of sorted) out += `  ${name}: { args: ${r.argTs}; reply: ${r.replyTs} };\n`;
  out += '}\n\nexport type CommandName = keyof Commands;\n';
  out += '\nexport const COMMANDS: { readonly [N in CommandName]: CommandRow } = {\n';
  for (const [name, r] of sorted) out += `  ${name}: { args: '${r.args}', form: '${r.form}', reply: '${r.shape}' },\n`;
  out += '};\n';
  return out;
}

function areaSources(dir) {
  const out = [];
  for (const area of readdirSync(dir).sort()) {
    const path = join(dir, area);
    if (!statSync(path).isDirectory()) continue;
    for (const file of readdirSync(path).sort()) {
      if (file.endsWith('_commands.cpp')) out.push({ file: `${area}/${file}`, text: readFileSync(join(path, file), 'utf8') });
    }
  }
  return out;
}

export function generate(sourcesDir = SOURCES_DIR) {
  // The window's own commands (version, title, serial ports) are registered beside the areas'.
  const inline = join(sourcesDir, 'app/inline_commands.cpp');
  const sources = [...areaSources(join(sourcesDir, 'commands')), { file: 'app/inline_commands.cpp', text: readFileSync(inline, 'utf8') }];
  return generateFrom(sources, readRecords(), headers(sourcesDir));
}

/** The text of src/api/commands.ts as it stands. */
export function readOutput() {
  return readFileSync(OUTPUT, 'utf8');
}

runGenerator(import.meta.url, OUTPUT, generate);
