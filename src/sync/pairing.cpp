#include "sync/pairing.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "database/statement_exec.hpp"
#include "shared/types/time_format.hpp"
#include "sync/cursor.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

using database::BuiltStatement;
using database::Value;

// The migration runner's table of applied migrations.
constexpr std::string_view kMigrationTable = "seaql_migrations";

std::shared_ptr<spdlog::logger> pairing_log() { return logging::logger(kPairingTarget); }

void trim_trailing_piece(std::string& s, std::string_view piece) {
  while (s.ends_with(piece)) s.resize(s.size() - piece.size());
}

bool safe_table_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  });
}

types::AppError pairing_db_error(const database::DbError& e) { return types::AppError::Database(e.text); }

types::Result<std::int64_t> run(SQLite::Database& db, std::string sql, std::vector<Value> binds = {}) {
  const BuiltStatement stmt{std::move(sql), std::move(binds)};
  return database::to_result(database::execute(database::Conn(db), stmt));
}

// The user tables that have every one of these columns, minus the excluded names, catalogue order.
types::Result<std::vector<std::string>> tables_with(SQLite::Database& db, const std::vector<std::string_view>& columns,
                                                    const std::vector<std::string_view>& excluded) {
  std::string sql = "SELECT m.name AS name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'";
  std::vector<Value> binds;
  for (const auto column : columns) {
    sql += " AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) p WHERE p.name = ?)";
    binds.emplace_back(column);
  }
  for (const auto name : excluded) {
    sql += " AND m.name <> ?";
    binds.emplace_back(name);
  }
  const BuiltStatement stmt{std::move(sql), std::move(binds)};
  auto rows = database::run(database::Conn(db), stmt);
  if (!rows) return std::unexpected(pairing_db_error(rows.error()));
  std::vector<std::string> names;
  for (;;) {
    auto more = rows->next();
    if (!more) return std::unexpected(pairing_db_error(more.error()));
    if (!*more) return names;
    auto name = database::FieldCodec<std::string>::decode(rows->stmt(), 0, "name");
    if (!name) return std::unexpected(pairing_db_error(name.error()));
    names.push_back(std::move(*name));
  }
}

std::string quoted_name(std::string_view name) { return database::quote_identifier(name); }

}  // namespace

std::string strip_api_v1_suffix(std::string_view url) {
  std::string out(url);
  trim_trailing_piece(out, "/");
  trim_trailing_piece(out, "/api/v1");
  trim_trailing_piece(out, "/");
  return out;
}

std::string api_url(std::string_view base_url, std::string_view path) {
  return strip_api_v1_suffix(base_url) + "/api/v1" + std::string(path);
}

PairingMode parse_pairing_mode(std::optional<std::string_view> sync_mode) {
  if (!sync_mode || sync_mode->size() != 4) return PairingMode::Merge;
  std::string lower(*sync_mode);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "wipe" ? PairingMode::Wipe : PairingMode::Merge;
}

std::chrono::seconds claim_retry_after(std::string_view body) {
  std::uint64_t wait = 10;
  std::size_t at = 0;
  while (at < body.size()) {
    while (at < body.size() && std::isspace(static_cast<unsigned char>(body[at])) != 0) ++at;
    std::size_t end = at;
    while (end < body.size() && std::isspace(static_cast<unsigned char>(body[end])) == 0) ++end;
    std::string_view word = body.substr(at, end - at);
    at = end;
    if (word.ends_with('s')) word.remove_suffix(1);
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::uint64_t n = 0;
    if (std::from_chars(word.data(), word.data() + word.size(), n).ec != std::errc()) continue;
    wait = n;
    break;
  }
  return std::chrono::seconds(std::clamp<std::uint64_t>(wait, 5, 3600));
}

types::Result<void> forget_previous_server(SQLite::Database& db) {
  DORVANT_TRY(clear_full_push_done(db));
  return reset_all_cursors(db);
}

types::Result<std::uint64_t> rewrite_device_id(SQLite::Database& db, std::string_view previous_id,
                                               std::string_view new_id) {
  if (new_id.empty() || new_id == previous_id) return 0;
  const auto tables = DORVANT_TRY(tables_with(db, {"device_id"}, {"device_config", "_seed_uuid_migration_v1"}));
  std::uint64_t rows = 0;
  for (const auto& table : tables) {
    if (!safe_table_name(table)) continue;
    rows += static_cast<std::uint64_t>(
        DORVANT_TRY(run(db, "UPDATE " + quoted_name(table) + " SET device_id = ? WHERE device_id = ?",
                        {Value(new_id), Value(previous_id)})));
  }
  pairing_log()->info("🔁 Rewrote device_id {} → {} across {} rows ({} tables)", previous_id, new_id, rows,
                      tables.size());
  return rows;
}

types::Result<std::uint64_t> stamp_company_id(SQLite::Database& db, std::string_view company_id) {
  if (company_id.empty()) return 0;
  const auto tables = DORVANT_TRY(tables_with(db, {"company_id"}, {"device_config", "_seed_uuid_migration_v1"}));
  std::uint64_t rows = 0;
  for (const auto& table : tables) {
    if (!safe_table_name(table)) continue;
    rows += static_cast<std::uint64_t>(
        DORVANT_TRY(run(db,
                        "UPDATE " + quoted_name(table) +
                            " SET company_id = ? WHERE company_id IS NULL OR company_id = '' OR company_id != ?",
                        {Value(company_id), Value(company_id)})));
  }
  pairing_log()->info("🔁 Stamped company_id = {} across {} rows ({} tables)", company_id, rows, tables.size());
  return rows;
}

types::Result<std::uint64_t> touch_all_entities(SQLite::Database& db, const types::Clock& clock) {
  // Only tables with both columns: the statement names `deleted_at`.
  const auto tables = DORVANT_TRY(
      tables_with(db, {"updated_at", "deleted_at"}, {"device_config", "sync_queue", "sync_status", kMigrationTable}));
  const std::string now = types::format_row_time(clock.now_utc());
  std::uint64_t rows = 0;
  for (const auto& table : tables) {
    if (!safe_table_name(table)) continue;
    rows += static_cast<std::uint64_t>(DORVANT_TRY(
        run(db, "UPDATE " + quoted_name(table) + " SET updated_at = ? WHERE deleted_at IS NULL", {Value(now)})));
  }
  pairing_log()->info("🔁 Touched {} rows across {} tables", rows, tables.size());
  return rows;
}

types::Result<std::uint32_t> wipe_local_tables(SQLite::Database& db) {
  const auto tables = DORVANT_TRY(
      tables_with(db, {}, {kMigrationTable, "sqlite_sequence", "device_config", "roles", "_seed_uuid_migration_v1"}));
  auto scope = DORVANT_TRY(Savepoint::begin(db, "wipe_local_tables"));
  std::uint32_t emptied = 0;
  for (const auto& table : tables) {
    if (!safe_table_name(table)) continue;
    DORVANT_TRY(run(db, "DELETE FROM " + quoted_name(table)));
    ++emptied;
  }
  DORVANT_TRY(reset_all_cursors(db));
  DORVANT_TRY(scope.release());
  pairing_log()->info("✅ Tenant tables cleared: {} tables + cursors reset", emptied);
  return emptied;
}

void merge_for_pairing(SQLite::Database& db, std::string_view source, std::optional<std::string_view> previous_id,
                       std::string_view new_id, std::string_view company_id, const types::Clock& clock) {
  auto log = pairing_log();
  if (auto forgot = forget_previous_server(db); !forgot)
    log->warn("Pairing ({}): не удалось забыть прошлый сервер: {}", source, forgot.error().text());
  log->info("🤝 Pairing ({}): MERGE mode — preserving local data for first-sync push", source);
  if (previous_id && !previous_id->empty() && *previous_id != new_id) {
    if (auto done = rewrite_device_id(db, *previous_id, new_id); !done)
      log->warn("Merge: device_id rewrite failed: {}", done.error().text());
  }
  if (auto done = stamp_company_id(db, company_id); !done)
    log->warn("Merge: company_id stamp failed: {}", done.error().text());
  if (auto done = touch_all_entities(db, clock); !done)
    log->warn("Merge: touch_all_entities failed: {}", done.error().text());
}

}  // namespace dorvant::sync
