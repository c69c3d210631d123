// @vitest-environment node
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { generate, generateFrom, readOutput } from '../../scripts/commands.mjs';
import { COMMANDS } from '@/api/commands';

describe('command table', () => {
  it('is what the core command rows give (run node scripts/commands.mjs after a row changes)', () => {
    expect(readOutput()).toBe(generate());
  });

  it('is what the front end calls: each named command exists', () => {
    const sourceFiles = (dir: string): string[] =>
      readdirSync(dir).flatMap((f) => {
        const path = join(dir, f);
        if (statSync(path).isDirectory()) return sourceFiles(path);
        return /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f) ? [path] : [];
      });
    const wrong: string[] = [];
    for (const file of sourceFiles(new URL('..', import.meta.url).pathname)) {
      const text = readFileSync(file, 'utf8');
      for (const m of text.matchAll(/\binvoke(?:<[^(]*>)?\(\s*'([a-z0-9_]+)'/g)) {
        const [, name = ''] = m;
        const row = (COMMANDS as Record<string, (typeof COMMANDS)[keyof typeof COMMANDS] | undefined>)[name];
        if (!row) wrong.push(`${name}: no such command`);
      }
    }
    expect(wrong).toEqual([]);
  });

  const records = `
export interface IdDTO {
  id: string;
}
export interface Thing {
  id: string;
}
export type Colour = 'Red';
`;
  const header = `
namespace dorvant::usecases {
types::Result<std::vector<records::Thing>> list_things(const database::DataStore& store);
Result<std::int64_t> drop_thing(const database::DataStore& store, std::string_view id);
types::Result<repositories::ThingPage> page_things(const database::DataStore& store);
types::Result<records::Thing> restore_thing(const database::DataStore& store, std::string_view id);
}
`;
  const repositoryHeader = `
namespace dorvant::repositories {
using ThingPage = records::PagedResponse<records::Thing>;
Result<ThingRow> restore_thing(SQLite::Database& tx, std::string_view id);
}
`;
  const source = `
template <class T>
using Result = types::Result<T>;
namespace {
using Ctx = station::CommandContext;
constexpr auto kOwn = commands::ReplyForm::Own;

struct Read { std::string_view name; int kind; };
constexpr Read kReads[] = {
    {"read_a", 1},
    {"read_b", 2},
};

template <class Dto, class Record>
struct Table {
  std::string_view get, save;
  Result<std::vector<Record>> (*list)(const database::DataStore&);
  Result<Record> (*write)(const database::DataStore&, const Dto&);
};

template <class Dto, class Record>
void register_table(commands::Router& router, const Table<Dto, Record>& t) {
  command(router, {t.get, station::kLoggedIn, kAuditAction}, [list = t.list](const Ctx& c) { return list(c.store()); });
  command<Dto>(router, {t.save, station::kLoggedIn, kAuditData},
               [write = t.write](const Ctx& c, const Dto& dto) -> Result<Record> { return write(c.store(), dto); });
}

Result<Colour> paint(const Ctx&, const records::IdDTO&) { return Colour::Red; }

template <int Kind>
Result<std::string> make_one(const Ctx& c, const records::IdDTO& dto) { return make(c, Kind, dto.id); }
}  // namespace

void register_thing_commands(commands::Router& router) {
  const auto by_thing = [](std::string_view name) {
    return Command<Flat<std::string>>{.name = name, .access = station::kLoggedIn, .form = kOwn, .keys = {"thingId"}};
  };
  for (const auto& row : kReads) {
    const Command<records::IdDTO> spec{row.name, station::kAnyone, kAuditAction};
    command<records::IdDTO>(router, spec, [](const Ctx& c, const records::IdDTO& dto) { return sent(c, dto); });
  }
  command<Flat<std::string>>(router, by_thing("find_thing"), [](const Ctx& c, const std::string& id) { return found(c, id); });
  command(router, {"get_things", station::kLoggedIn, kNoAudit}, [](const Ctx& c) { return usecases::list_things(c.store()); });
  command<IdDTO>(router, {"drop_thing", station::kLoggedIn, kAuditData, commands::ReplyForm::Own},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::drop_thing(c.store(), dto.id); });
  command<records::IdDTO>(router, {"paint", station::kLoggedIn, kAuditData}, paint);
  command<records::IdDTO>(router, {"make_one", station::kLoggedIn, kAuditData}, make_one<2>);
  command<IdDTO>(router, {"restore_thing", station::kLoggedIn, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::restore_thing(c.store(), dto.id); });
  command(router, {"page_things", station::kLoggedIn, kAuditAction}, [](const Ctx& c) {
    auto page = usecases::page_things(c.store());
    log_took();
    return page;
  });
  command(router, {"get_ports", station::kLoggedIn, kAuditAction}, [](const Ctx& c) -> commands::Reply { return ports(c); });
  command<Flat<std::string, std::optional<std::string>>>(
      router, {.name = "connect", .access = station::kLoggedIn, .form = kOwn, .keys = {"url", "token"}},
      [](const Ctx&, const std::string&, const std::optional<std::string>&) -> Result<void> { return {}; });
  answer(router, {"get_name"}, [](commands::Invocation&) { return types::Result<std::string>("x"); });
  answer(router, {"get_raw"}, [](commands::Invocation&) -> commands::Reply { return resolve_json("1"); });
  register_table<records::ThingDTO, records::Thing>(router, {"get_rows", "save_row", uc::list_things, uc::save_thing});
}
`;
  const out = generateFrom([{ file: 'things/thing_commands.cpp', text: source }], records, [header, repositoryHeader]);

  it.each([
    ['a row of a looped table', '  read_a: { args: R.IdDTO; reply: unknown };', "  read_b: { args: 'params', form: 'envelope', reply: 'any' },"],
    ['a row a helper makes from the name, after a loop', '  find_thing: { args: { thingId: string }; reply: unknown };', "  find_thing: { args: 'flat', form: 'own', reply: 'any' },"],
    ["a use case's declared result", '  get_things: { args: void; reply: R.Thing[] };', "  get_things: { args: 'none', form: 'envelope', reply: 'list' },"],
    ['a form written out', '  drop_thing: { args: R.IdDTO; reply: number };', "  drop_thing: { args: 'params', form: 'own', reply: 'number' },"],
    ["a named body's declared result", '  paint: { args: R.IdDTO; reply: R.Colour };', "  paint: { args: 'params', form: 'envelope', reply: 'text' },"],
    ['flat keys and a form through a constant', '  connect: { args: { url: string; token: string | null }; reply: null };', "  connect: { args: 'flat', form: 'own', reply: 'none' },"],
    ['an answer made in the body', '  get_name: { args: void; reply: string };', "  get_name: { args: 'none', form: 'own', reply: 'text' },"],
    ['an answer of its own making', '  get_raw: { args: void; reply: unknown };', "  get_raw: { args: 'none', form: 'own', reply: 'any' },"],
    ["a template table's function", '  get_rows: { args: void; reply: R.Thing[] };', "  get_rows: { args: 'none', form: 'envelope', reply: 'list' },"],
    ["a template table's record", '  save_row: { args: unknown; reply: R.Thing };', "  save_row: { args: 'params', form: 'envelope', reply: 'record' },"],
    ["a template instance's declared result", '  make_one: { args: R.IdDTO; reply: string };', "  make_one: { args: 'params', form: 'envelope', reply: 'text' },"],
    ["the use case's result where a repository function has its name", '  restore_thing: { args: R.IdDTO; reply: R.Thing };', "  restore_thing: { args: 'params', form: 'envelope', reply: 'record' },"],
    ['a local answered as made, through a header alias', '  page_things: { args: void; reply: R.PagedResponse<R.Thing> };', "  page_things: { args: 'none', form: 'envelope', reply: 'record' },"],
    ['a reply written by hand, as the table of such replies gives it', '  get_ports: { args: void; reply: string[] };', "  get_ports: { args: 'none', form: 'envelope', reply: 'list' },"],
  ])('reads %s', (_, type, row) => {
    expect(out).toContain(type);
    expect(out).toContain(row);
  });
});
