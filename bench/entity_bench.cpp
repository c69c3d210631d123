// 100 000 `orders` rows inserted in one transaction and selected back: through the entity layer
// (change-tracking form, statement builder, row reader by column name) and through raw prepared
// sqlite3 statements that bind and decode the same values, on copies of one migrated file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>

#include "entity/crud.hpp"
#include "entity/orders.hpp"
#include "migration/migrator.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/time_db.hpp"
#include "shared/types/time_format.hpp"

namespace {

using namespace dorvant;
using entity::orders::Model;

// Both benchmarks write the same in-memory rows to a fresh copy of a database file that was
// migrated once, then read the whole table back and check the row count. Copying and opening
// happen while the timer is paused; preparing, formatting, binding, committing and decoding are
// timed. The raw side takes its SQL text from the same statement builder before its loop starts,
// so building that text is timed only on the entity side.
constexpr int kRows = 100'000;

// Migrations run once per process, on the first call. The process id in the name keeps concurrent
// runs apart, and the connection closes when the lambda returns, before fresh_copy can copy the
// file.
const std::filesystem::path& template_file() {
  static const std::filesystem::path path = [] {
    const auto p = std::filesystem::temp_directory_path() / ("dorvant-bench-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(p);
    SQLite::Database db(p.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (auto done = migration::run_pending(db); !done) throw std::runtime_error(done.error());
    return p;
  }();
  return path;
}

// The same ".run" path is reused each time, so the previous connection has to be closed first; it
// is, because `db` is local to the loop body.
std::filesystem::path fresh_copy() {
  const auto p = template_file().string() + ".run";
  std::filesystem::remove(p);
  std::filesystem::copy_file(template_file(), p);
  return p;
}

const std::vector<Model>& rows() {
  static const std::vector<Model> all = [] {
    std::vector<Model> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      Model m;
      // Adding to a twelve-digit base keeps the last group at twelve digits: row 7 ends in
      // 100000000007. The ids are unique and ascending.
      m.id = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
      m.order_type = "Sale";
      m.d_created = *types::UtcTime::from_unix(1714558830 + i, (i % 4) * 250000000u);
      // Odd rows have a move time and even rows leave it empty, so both the null and the value
      // paths run; client_id does the same with every third row.
      if (i % 2) m.d_move = m.d_created;
      m.summ = *types::Decimal::parse(std::to_string(1000 + i) + ".25");
      m.tax = *types::Decimal::parse("12.5");
      if (i % 3 == 0) m.client_id = "client-" + std::to_string(i % 50);
      m.device_id = "device-1";
      m.comment = "comment " + std::to_string(i);
      m.created_at = "2024-05-01T10:20:30+00:00";
      m.updated_at = m.created_at;
      m.version = 1;
      out.push_back(std::move(m));
    }
    return out;
  }();
  return all;
}

void BM_EntityLayer(benchmark::State& state) {
  const auto& data = rows();
  for (auto _ : state) {
    state.PauseTiming();
    SQLite::Database db(fresh_copy().string(), SQLite::OPEN_READWRITE);
    // Declared after `db` and so destroyed before it, as anything holding prepared statements on a
    // connection has to be.
    database::StatementCache cache;
    const database::Conn conn(db, &cache);
    state.ResumeTiming();

    // Without the explicit transaction each insert would commit on its own, and commit costs would
    // swamp the work being compared.
    db.exec("BEGIN");
    for (const auto& m : data) {
      auto r = entity::insert(conn, entity::orders::ActiveModel::from_model(m));
      if (!r) state.SkipWithError(r.error().text.c_str());
    }
    db.exec("COMMIT");
    auto back = entity::fetch_all<entity::orders::Entity>(conn, database::Select(entity::orders::table));
    if (!back || back->size() != data.size()) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(back);
  }
  // An item is one row both written and read back.
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The same statements, prepared once, bound by position and read by column index.
void bind_text(sqlite3_stmt* s, int i, const std::string& t) {
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the string must stay alive
  // and unchanged until the statement has been stepped and reset. Positions start at 1.
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}
// The null is bound explicitly because sqlite3_reset keeps old bindings; skipping it would carry
// the previous row's value into this one.
void bind_opt(sqlite3_stmt* s, int i, const std::optional<std::string>& t) {
  if (t)
    bind_text(s, i, *t);
  else
    sqlite3_bind_null(s, i);
}
// For columns that are not null. The braces fix the evaluation order, text before bytes, so the
// length belongs to the text form even if the value was converted from a number.
std::string text_at(sqlite3_stmt* s, int i) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
          static_cast<std::size_t>(sqlite3_column_bytes(s, i))};
}
std::optional<std::string> opt_text_at(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return text_at(s, i);
}
// Needs a non-null column holding a time that decodes; callers test nullable columns first.
types::UtcTime time_at(sqlite3_stmt* s, int i) {
  return *types::decode_db_time_text(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
}

void BM_RawSqlite(benchmark::State& state) {
  const auto& data = rows();
  // The list names all 19 columns and the single row of 19 empty values yields one set of
  // placeholders; only the SQL text is used. Column index n is therefore bound at position n + 1.
  const auto insert_sql = *database::insert_statement(
      entity::orders::table, std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
      std::vector<std::vector<database::Value>>{std::vector<database::Value>(19)});
  const auto select_sql = *database::Select(entity::orders::table).build();
  for (auto _ : state) {
    state.PauseTiming();
    SQLite::Database db(fresh_copy().string(), SQLite::OPEN_READWRITE);
    sqlite3* h = db.getHandle();
    state.ResumeTiming();

    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(h, insert_sql.sql.c_str(), -1, &ins, nullptr);
    db.exec("BEGIN");
    for (const auto& m : data) {
      // These locals outlive the step and reset below, as the uncopied bindings require.
      const auto d_created = types::format_row_time(m.d_created);
      const auto d_move = m.d_move ? std::optional(types::format_row_time(*m.d_move)) : std::nullopt;
      const auto summ = m.summ.to_string(), tax = m.tax.to_string();
      bind_text(ins, 1, m.id);
      bind_text(ins, 2, m.order_type);
      bind_text(ins, 3, d_created);
      bind_opt(ins, 4, d_move);
      bind_text(ins, 5, summ);
      bind_text(ins, 6, tax);
      bind_opt(ins, 7, m.discard);
      bind_opt(ins, 8, m.client_id);
      bind_opt(ins, 9, m.contract_id);
      bind_opt(ins, 10, m.contract_car_id);
      bind_text(ins, 11, m.device_id);
      bind_opt(ins, 12, m.comment);
      bind_text(ins, 13, m.created_at);
      bind_text(ins, 14, m.updated_at);
      bind_opt(ins, 15, m.deleted_at);
      sqlite3_bind_int64(ins, 16, m.version);
      // Position 17 is d_received, which rows() leaves unset; filling it there would need a real
      // bind here.
      sqlite3_bind_null(ins, 17);
      bind_opt(ins, 18, m.created_by_user_id);
      bind_opt(ins, 19, m.moved_by_user_id);
      if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(h));
      // A stepped statement must be reset before its parameters can be bound again.
      sqlite3_reset(ins);
    }
    db.exec("COMMIT");
    sqlite3_finalize(ins);

    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(h, select_sql.sql.c_str(), -1, &sel, nullptr);
    std::vector<Model> back;
    // Read indexes start at 0, one below the bind positions: version is bound at 16 and read at
    // 15.
    while (sqlite3_step(sel) == SQLITE_ROW) {
      Model m;
      m.id = text_at(sel, 0);
      m.order_type = text_at(sel, 1);
      m.d_created = time_at(sel, 2);
      if (sqlite3_column_type(sel, 3) != SQLITE_NULL) m.d_move = time_at(sel, 3);
      // Bound as text but read as a double and converted back. The amounts used, such as 1000.25
      // and 12.5, are exact in binary.
      m.summ = *types::decimal_from_f64(sqlite3_column_double(sel, 4));
      m.tax = *types::decimal_from_f64(sqlite3_column_double(sel, 5));
      m.discard = opt_text_at(sel, 6);
      m.client_id = opt_text_at(sel, 7);
      m.contract_id = opt_text_at(sel, 8);
      m.contract_car_id = opt_text_at(sel, 9);
      m.device_id = text_at(sel, 10);
      m.comment = opt_text_at(sel, 11);
      m.created_at = text_at(sel, 12);
      m.updated_at = text_at(sel, 13);
      m.deleted_at = opt_text_at(sel, 14);
      m.version = sqlite3_column_int64(sel, 15);
      if (sqlite3_column_type(sel, 16) != SQLITE_NULL) m.d_received = time_at(sel, 16);
      m.created_by_user_id = opt_text_at(sel, 17);
      m.moved_by_user_id = opt_text_at(sel, 18);
      back.push_back(std::move(m));
    }
    sqlite3_finalize(sel);
    if (back.size() != data.size()) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The count is fixed because a single iteration already handles 100 000 rows.
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EntityLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
