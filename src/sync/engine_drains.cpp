/*
 * Fills the sync queue in bulk: from the whole local store, from live nozzles left under deleted
 * dispensers, and from two tables of pending pushes. The upload and the pending drains work in
 * savepoints, so a batch is queued whole or not at all, together with the removal of its pending
 * entries. The nozzle repair instead handles each row by itself, logging a failure and moving on.
 * Progress goes out through a sink that may be empty.
 */
#include "sync/engine_drains.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <algorithm>

#include "database/statement_error.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/time_format.hpp"
#include "sync/change_record.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/entity_types.hpp"
#include "sync/queue.hpp"
#include "sync/remap.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {

template <class T>
using Result = types::Result<T>;

namespace {

using types::Json;

constexpr std::string_view kRepairTarget = "dorvant_lib::sync::repair";
constexpr std::string_view kOrphanNozzlesQueued =
    "🧹 Шлангов без колонки: {} — "
    "помечены удалёнными и "
    "поставлены в очередь";
// Rows queued per transaction by the full upload and the pending-row drain.
constexpr std::size_t kDrainBatchRows = 500;

std::shared_ptr<spdlog::logger> drains_log() { return logging::logger(kEngineTarget); }

// The text columns of every row a statement gives.
Result<std::vector<std::vector<std::string>>> read_text_rows(SQLite::Database& db,
                                                             const database::BuiltStatement& statement, int columns) {
  // Collects everything before returning, so callers can change the same tables while looping over
  // the result. The statement must give at least `columns` columns; a NULL comes back as an empty
  // string.
  std::vector<std::vector<std::string>> out;
  auto rows = DORVANT_TRY(database::to_result(database::run(database::Conn(db), statement)));
  for (;;) {
    const bool more = DORVANT_TRY(database::to_result(rows.next()));
    if (!more) break;
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      auto v = DORVANT_TRY(
          database::to_result(database::FieldReader<std::optional<std::string>>::read(rows.stmt(), c, "text")));
      row.push_back(v.value_or(""));
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

Json progress_payload(std::string_view phase, std::uint64_t done, std::uint64_t total,
                      std::optional<std::string_view> entity_type) {
  Json p = Json::object();
  p.set("phase", Json(std::string(phase)));
  // Capped so a display never passes 100%: 12 done of 10 is sent as 10. With a total of 0 there is
  // nothing to cap against, so the count goes out as it is.
  p.set("done", Json(total != 0 ? std::min(done, total) : done));
  p.set("total", Json(total));
  p.set("entity_type", entity_type ? Json(std::string(*entity_type)) : Json());
  return p;
}

Result<std::uint64_t> enqueue_all_local_data(SQLite::Database& db, const ProgressSink& progress) {
  drains_log()->info("📦 Enqueuing all local data for reconciliation push...");
  const auto report = [&](std::uint64_t done, std::uint64_t total, std::optional<std::string_view> type) {
    if (progress) progress(progress_payload("scan", done, total, type));
  };
  // The total serves progress alone, so a failed count becomes 0 and the upload still runs.
  const std::uint64_t total = count_local_rows(db).value_or(0);
  // About one report per percent: 25000 rows report every 250, while 40 rows would give 0 and are
  // raised to 1.
  const std::uint64_t step = std::max<std::uint64_t>(total / 100, 1);
  std::uint64_t enqueued = 0;
  std::uint64_t last_reported = 0;
  report(0, total, std::nullopt);
  for (const auto& type : SYNC_ENTITY_TYPES) {
    std::uint64_t of_type = 0;
    // The soft-deleted rows of a type first, then the live ones, a page (one transaction) at a
    // time: one commit per row would cost a disk sync each, and the whole table at once would
    // hold it in memory.
    for (const auto which : {UploadRows::Deleted, UploadRows::Live}) {
      // Starts empty for the deleted rows and again for the live ones, then holds the last id of
      // the page before, so each read continues from an id and not from a row offset.
      std::optional<std::string> after;
      for (;;) {
        auto items = read_upload_page(db, type.entity_type, which, after, kDrainBatchRows);
        if (!items)
          return std::unexpected(
              types::AppError::Database(fmt::format("Read {} entities: {}", type.entity_type, items.error().text())));
        if (items->empty()) break;
        // Opened after the page is read and released once all its rows are queued. A failed row
        // returns without the release and undoes its own page; pages released earlier are not
        // undone by it.
        auto batch = Savepoint::begin(db, "full_upload");
        if (!batch)
          return std::unexpected(
              types::AppError::Database(fmt::format("Enqueue {}: {}", type.entity_type, batch.error().text())));
        for (const auto& item : *items) {
          if (auto queued = enqueue_sync_change(db, type.entity_type, item.entity_id, kUpsert, item.data, item.version);
              !queued)
            return std::unexpected(types::AppError::Database(
                fmt::format("Enqueue {} {}: {}", type.entity_type, item.entity_id, queued.error().text())));
          ++enqueued;
          if (enqueued - last_reported >= step) {
            last_reported = enqueued;
            report(enqueued, total, type.entity_type);
          }
        }
        if (auto released = batch->release(); !released)
          return std::unexpected(
              types::AppError::Database(fmt::format("Enqueue {}: {}", type.entity_type, released.error().text())));
        of_type += items->size();
        after = items->back().entity_id;
        // A short page is the last one, which saves a read. With exactly 1000 rows both pages are
        // full, so a third read comes back empty and ends the loop above.
        if (items->size() < kDrainBatchRows) break;
      }
    }
    if (of_type == 0) continue;
    // Reports at the end of each type that had rows, even when the count has not reached the next
    // step.
    report(enqueued, total, type.entity_type);
    drains_log()->debug("Enqueued {} {} records", of_type, type.entity_type);
  }
  // Raises the total when more rows were queued than counted: a failed count with 30 rows queued
  // ends as 30 of 30.
  report(enqueued, std::max(total, enqueued), std::nullopt);
  drains_log()->info("📦 Enqueued {} total records for reconciliation push", enqueued);
  return enqueued;
}

// Marks as deleted each live nozzle whose dispenser is deleted, and queues it. A failed read ends
// the repair with an error, while a nozzle that fails later is logged and left out of the returned
// ids.
Result<std::vector<std::string>> repair_orphan_nozzles(SQLite::Database& db) {
  const auto log = logging::logger(kRepairTarget);
  const database::BuiltStatement dead_dispensers{"SELECT id FROM dispensers WHERE deleted_at IS NOT NULL", {}};
  const auto dispensers = DORVANT_TRY(read_text_rows(db, dead_dispensers, 1));
  std::vector<std::string> repaired;
  if (dispensers.empty()) return repaired;
  std::string marks;
  std::vector<database::Value> binds;
  for (const auto& d : dispensers) {
    // Builds one placeholder per dispenser, "?,?,?" for three, with the ids bound in the same
    // order. The early return above keeps the IN list from being empty.
    marks += marks.empty() ? "?" : ",?";
    binds.emplace_back(d[0]);
  }
  const database::BuiltStatement orphans{
      "SELECT id, CAST(address AS TEXT), CAST(version AS TEXT) FROM nozzles WHERE deleted_at IS NULL AND "
      "dispenser_id IN (" +
          marks + ")",
      binds};
  const auto nozzles = DORVANT_TRY(read_text_rows(db, orphans, 3));
  for (const auto& n : nozzles) {
    const std::string& id = n[0];
    // Computed here so the row and its queued change carry the same number: "7" gives 8, and a
    // NULL version, read as an empty string, gives 1.
    const std::int64_t version = std::strtoll(n[2].c_str(), nullptr, 10) + 1;
    const std::string now = types::format_row_time(types::SystemClock::instance().now_utc());
    const database::BuiltStatement update{
        "UPDATE nozzles SET updated_at = ?, deleted_at = ?, version = ? WHERE id = ?",
        {database::Value(now), database::Value(now), database::Value(version), database::Value(id)}};
    if (auto done = database::execute(database::Conn(db), update); !done) {
      log->warn("Шланг {} (адрес {}) не помечен удалённым: {}", id, n[1], done.error().text);
      continue;
    }
    // Has to follow the update, so that the payload is built from the row already marked deleted.
    auto json = serialize_entity_by_id(db, "nozzles", id);
    if (!json) {
      log->warn("Шланг {} не сериализован: {}", id, json.error().text());
      continue;
    }
    if (!*json) {
      log->warn("Шланг {} исчез между правкой и постановкой в очередь", id);
      continue;
    }
    if (auto queued = enqueue_sync_change(db, "nozzles", id, kUpsert, **json, version); !queued) {
      log->warn("Удаление шланга {} не поставлено в очередь: {}", id, queued.error().text());
      continue;
    }
    repaired.push_back(id);
  }
  if (!repaired.empty()) log->info(kOrphanNozzlesQueued, repaired.size());
  return repaired;
}

Result<std::uint64_t> drain_pending_discount_links(SQLite::Database& db) {
  const database::BuiltStatement select{"SELECT discount_id FROM _pending_discount_link_push", {}};
  const auto rows = DORVANT_TRY(read_text_rows(db, select, 1));
  std::vector<std::string> ids;
  for (const auto& r : rows)
    if (std::find(ids.begin(), ids.end(), r[0]) == ids.end()) ids.push_back(r[0]);
  auto batch = DORVANT_TRY(Savepoint::begin(db, "discount_link_drain"));
  for (const auto& id : ids) {
    const database::BuiltStatement version{"SELECT version FROM discounts WHERE id = ?", {database::Value(id)}};
    auto v = database::query_integer(database::Conn(db), version);
    if (!v) continue;  // the discount is gone
    // Sends the version the discount already stores; unlike touch_and_queue_row, this raises
    // nothing.
    DORVANT_TRY(queue_row_change(db, "discounts", id, *v));
  }
  // Empties the table, entries of vanished discounts included. It shares the savepoint with the
  // queueing, so if any step fails the entries remain for the next run.
  const database::BuiltStatement clear{"DELETE FROM _pending_discount_link_push", {}};
  DORVANT_TRY(database::to_result(database::execute(database::Conn(db), clear)));
  DORVANT_TRY(batch.release());
  // Counts the entries read, not the discounts queued: three entries for two discounts return 3.
  return rows.size();
}

Result<std::uint64_t> drain_pending_rows(SQLite::Database& db) {
  std::uint64_t queued = 0;
  for (;;) {
    // Needs no offset, because each pass deletes what it read and the same query then gives the
    // next rows. 1200 entries take passes of 500, 500 and 200, then an empty read ends the loop.
    const database::BuiltStatement select{
        fmt::format("SELECT entity_type, entity_id FROM _pending_row_push ORDER BY entity_type, entity_id LIMIT {}",
                    kDrainBatchRows),
        {}};
    const auto rows = DORVANT_TRY(read_text_rows(db, select, 2));
    if (rows.empty()) return queued;
    auto batch = DORVANT_TRY(Savepoint::begin(db, "pending_row_drain"));
    const std::string now = types::format_row_time(types::SystemClock::instance().now_utc());
    std::uint64_t in_batch = 0;
    for (const auto& r : rows) {
      const std::string& type = r[0];
      const std::string& id = r[1];
      const database::BuiltStatement remove{"DELETE FROM _pending_row_push WHERE entity_type = ? AND entity_id = ?",
                                            {database::Value(type), database::Value(id)}};
      // Removed before the checks below, so entries with an unknown type or a missing row leave
      // the table too; otherwise the query would keep returning them and the loop would not end.
      DORVANT_TRY(database::to_result(database::execute(database::Conn(db), remove)));
      // touch_and_queue_row answers an unknown type with an error, which would stop the whole
      // drain here.
      if (!synced_table_name(type)) continue;
      // False means the row no longer exists, so it is not counted: 500 entries with 3 missing
      // rows add 497.
      if (DORVANT_TRY(touch_and_queue_row(db, type, id, now))) ++in_batch;
    }
    DORVANT_TRY(batch.release());
    queued += in_batch;
  }
}

}  // namespace dorvant::sync
