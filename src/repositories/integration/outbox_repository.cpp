#include "repositories/integration/outbox_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "database/statement.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::repositories {

namespace {

namespace outbox = entity::integration_outbox;
using database::Value;

constexpr std::string_view kOutboxTable = "\"integration_outbox\"";

std::string outbox_column_name(outbox::Column column) {
  return database::quote_identifier(outbox::Entity::info.columns[static_cast<std::size_t>(column)].name);
}

// " IN (?, ?, ...)" for `count` values.
std::string in_list(std::size_t count) {
  std::string out = " IN (";
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  out += ')';
  return out;
}

// The verb of a many-row UPDATE: plain on its own, OR FAIL inside the caller's transaction. There
// a plain UPDATE keeps a statement journal of every page it changes, to take back its own rows
// when one of them fails; past 64 KiB that journal is a temporary file, made and removed again
// at each commit of the sender's verdicts. The caller's transaction rolls back on the failure
// anyway, so the statement does not need its own undo.
std::string update_verb(const database::Conn& conn) {
  return sqlite3_get_autocommit(conn.handle()) != 0 ? "UPDATE " : "UPDATE OR FAIL ";
}

types::Result<std::int64_t> run_outbox_statement(const database::Conn& conn,
                                                 const database::BuiltStatement& statement) {
  return from_db(database::execute(conn, statement));
}

database::Condition outbox_eq(outbox::Column column, Value value) {
  return database::eq(outbox::ref(column), std::move(value));
}

}  // namespace

std::string_view event_text(IntegrationEventType event) {
  switch (event) {
    case IntegrationEventType::DocumentPosted:
      return "document.posted";
    case IntegrationEventType::DocumentCancelled:
      return "document.cancelled";
    case IntegrationEventType::ShiftOpened:
      return "shift.opened";
    case IntegrationEventType::ShiftClosed:
      return "shift.closed";
    case IntegrationEventType::TankMeasured:
      return "tank.measured";
    case IntegrationEventType::PriceChanged:
      return "price.changed";
  }
  return {};
}

types::Result<bool> insert_outbox_row(const database::Conn& conn, std::string_view document_id,
                                      IntegrationEventType event, std::optional<std::string> payload, bool replace,
                                      types::UtcTime now) {
  if (replace) {
    database::Select waiting(outbox::Entity::info);
    waiting.where(outbox_eq(outbox::Column::document_id, Value(document_id)));
    waiting.where(outbox_eq(outbox::Column::event, Value(event_text(event))));
    waiting.where(outbox_eq(outbox::Column::status, Value(kOutboxPending)));
    waiting.order_by(outbox::ref(outbox::Column::id)).limit(1);
    if (auto found = DORVANT_TRY(from_db(entity::fetch_one<outbox::Entity>(conn, std::move(waiting))))) {
      // A price edited again while its event waits goes out with the newest price.
      const bool renews =
          payload && (event == IntegrationEventType::ShiftClosed || event == IntegrationEventType::TankMeasured ||
                      event == IntegrationEventType::PriceChanged);
      if (!renews) return false;
      // The renewal is an event of its own, queued now: a row of its own with a higher id (the
      // event's `seq`) and its own time, so a receiver can tell it is newer than the figures it
      // replaces. The waiting row is superseded; one already on its way keeps its event id, and
      // its answer records what the receiver took of it.
      entity::ActiveModel<outbox::Entity> old;
      old.put<outbox::Column::id>(found->id);
      old.put<outbox::Column::status>(std::string(kOutboxSuperseded));
      const auto changed = DORVANT_TRY(from_db(entity::update<outbox::Entity>(conn, old)));
      if (changed == 0) return std::unexpected(types::AppError::Database("None of the database rows are affected"));
    } else if (event == IntegrationEventType::DocumentPosted) {
      // A document has at most one posted row not yet sent (pending, rejected or error): each one
      // goes out with the document as it stands when it is sent, so two of them retried together
      // would hand the receiver one content twice under two event ids. The new row carries what a
      // rejected or failed one would, and supersedes it; a retry finds nothing more to send.
      const database::BuiltStatement failed{"UPDATE " + std::string(kOutboxTable) + " SET " +
                                                outbox_column_name(outbox::Column::status) + " = ? WHERE " +
                                                outbox_column_name(outbox::Column::document_id) + " = ? AND " +
                                                outbox_column_name(outbox::Column::event) + " = ? AND " +
                                                outbox_column_name(outbox::Column::status) + " IN (?, ?)",
                                            {Value(kOutboxSuperseded), Value(document_id), Value(event_text(event)),
                                             Value(kOutboxRejected), Value(kOutboxError)}};
      DORVANT_TRY(run_outbox_statement(conn, failed));
    }
  }
  const std::string at = types::rfc3339_utc(now);
  entity::ActiveModel<outbox::Entity> form;
  form.put<outbox::Column::document_id>(std::string(document_id));
  form.put<outbox::Column::event>(std::string(event_text(event)));
  form.put<outbox::Column::status>(std::string(kOutboxPending));
  form.put<outbox::Column::attempts>(0);
  form.put<outbox::Column::next_attempt_at>(at);
  form.put<outbox::Column::last_error>(std::nullopt);
  form.put<outbox::Column::response_status>(std::nullopt);
  form.put<outbox::Column::created_at>(at);
  form.put<outbox::Column::sent_at>(std::nullopt);
  form.put<outbox::Column::response_body>(std::nullopt);
  form.put<outbox::Column::event_id>(types::uuid_v4());
  form.put<outbox::Column::payload>(std::move(payload));
  DORVANT_TRY(from_db(entity::insert<outbox::Entity>(conn, std::move(form))));
  return true;
}

types::Result<bool> insert_outbox_row(const database::DataStore& store, std::string_view document_id,
                                      IntegrationEventType event, std::optional<std::string> payload, bool replace,
                                      types::UtcTime now) {
  if (!replace) {
    auto lease = DORVANT_TRY(store.acquire());
    return insert_outbox_row(database::Conn(lease.db()), document_id, event, std::move(payload), false, now);
  }
  return store.in_transaction([&](SQLite::Database& tx) -> types::Result<bool> {
    return insert_outbox_row(database::Conn(tx), document_id, event, std::move(payload), true, now);
  });
}

types::Result<bool> enqueue_integration_event(const database::Conn& conn, std::string_view document_id,
                                              IntegrationEventType event, const types::Json& payload,
                                              types::UtcTime now) {
  return insert_outbox_row(conn, document_id, event, types::to_json_text(payload), true, now);
}

types::Result<bool> enqueue_integration_event(const database::DataStore& store, std::string_view document_id,
                                              IntegrationEventType event, const types::Json& payload,
                                              types::UtcTime now) {
  return insert_outbox_row(store, document_id, event, types::to_json_text(payload), true, now);
}

types::Result<bool> enqueue_document_event(const database::DataStore& store, std::string_view document_id,
                                           IntegrationEventType event, types::UtcTime now) {
  return insert_outbox_row(store, document_id, event, std::nullopt, event == IntegrationEventType::DocumentPosted, now);
}

namespace {
// " AND event_id IN (…)" with its values, for a non-empty guard.
void guard_outbox_event_ids(database::BuiltStatement& statement, const std::vector<std::string>& event_ids) {
  if (event_ids.empty()) return;
  statement.sql += " AND " + outbox_column_name(outbox::Column::event_id) + in_list(event_ids.size());
  for (const auto& id : event_ids) statement.binds.emplace_back(id);
}

// " SET a = ?, b = b + 1, …" for `changes`, with their values; the separator before the first.
void append_outbox_changes(database::BuiltStatement& statement, const std::vector<OutboxChange>& changes,
                           std::string_view first_separator) {
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const std::string name = outbox_column_name(changes[i].column);
    statement.sql += i > 0 ? std::string_view(", ") : first_separator;
    if (changes[i].add_one) {
      statement.sql.append(name).append(" = ").append(name).append(" + 1");
    } else {
      statement.sql += name + " = ?";
      statement.binds.push_back(changes[i].value);
    }
  }
}
}  // namespace

types::Result<void> update_outbox_rows(const database::Conn& conn, const std::vector<std::int32_t>& ids,
                                       const std::vector<OutboxChange>& changes,
                                       const std::vector<std::string>& event_ids) {
  if (ids.empty() || changes.empty()) return {};
  database::BuiltStatement statement;
  statement.sql = update_verb(conn) + std::string(kOutboxTable) + " SET ";
  append_outbox_changes(statement, changes, "");
  statement.sql += " WHERE " + outbox_column_name(outbox::Column::id) + in_list(ids.size());
  for (const auto id : ids) statement.binds.emplace_back(id);
  guard_outbox_event_ids(statement, event_ids);
  DORVANT_TRY(run_outbox_statement(conn, statement));
  return {};
}

types::Result<void> set_outbox_answers(const database::Conn& conn, const std::vector<OutboxAnswer>& answers,
                                       const std::vector<OutboxChange>& changes) {
  if (answers.empty()) return {};
  // One statement for a row, prepared once and run for each: a single UPDATE of many rows with
  // each one's text in a CASE costs more, as its CASE is read through for every row it writes.
  database::BuiltStatement statement;
  statement.sql = update_verb(conn) + std::string(kOutboxTable) + " SET " +
                  outbox_column_name(outbox::Column::response_body) + " = ?";
  append_outbox_changes(statement, changes, ", ");
  statement.sql += " WHERE " + outbox_column_name(outbox::Column::id) + " = ? AND " +
                   outbox_column_name(outbox::Column::event_id) + " = ?";
  const int body_place = 1;
  const int row_place = static_cast<int>(statement.binds.size()) + 2;
  const auto failed = [&conn] {
    return from_db(database::DbResult<void>(std::unexpected(database::last_error(conn))));
  };
  auto rows = DORVANT_TRY(from_db(database::prepare(conn, statement.sql)));
  sqlite3_stmt* stmt = rows.stmt();
  for (std::size_t i = 0; i < statement.binds.size(); ++i)
    if (database::bind_value(stmt, static_cast<int>(i) + 2, statement.binds[i]) != SQLITE_OK) return failed();
  for (const auto& answer : answers) {
    rows.reset();
    if (database::bind_field(stmt, body_place, answer.body) != SQLITE_OK ||
        database::bind_field(stmt, row_place, answer.id) != SQLITE_OK ||
        database::bind_field(stmt, row_place + 1, answer.event_id) != SQLITE_OK)
      return failed();
    DORVANT_TRY(from_db(rows.next()));
  }
  return {};
}

types::Result<void> update_outbox_rows(const database::DataStore& store, const std::vector<std::int32_t>& ids,
                                       const std::vector<OutboxChange>& changes) {
  if (ids.empty()) return {};
  auto lease = DORVANT_TRY(store.acquire());
  return update_outbox_rows(database::Conn(lease.db()), ids, changes);
}

types::Result<void> mark_outbox_rows_error(const database::Conn& conn, const std::vector<std::int32_t>& ids,
                                           const std::string& message, std::optional<std::int32_t> response_status) {
  return update_outbox_rows(conn, ids,
                            {{outbox::Column::status, Value(kOutboxError)},
                             {outbox::Column::last_error, Value(message)},
                             {outbox::Column::response_status, Value(response_status)},
                             outbox_increment(outbox::Column::attempts)});
}

types::Result<void> mark_outbox_rows_error(const database::DataStore& store, const std::vector<std::int32_t>& ids,
                                           const std::string& message, std::optional<std::int32_t> response_status) {
  if (ids.empty()) return {};
  auto lease = DORVANT_TRY(store.acquire());
  return mark_outbox_rows_error(database::Conn(lease.db()), ids, message, response_status);
}

namespace {

// The ids as runs of consecutive ids, sorted: a batch and the one before it are usually one run.
std::vector<std::pair<std::int32_t, std::int32_t>> id_runs(std::vector<std::int32_t> ids) {
  std::sort(ids.begin(), ids.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  for (const auto id : ids) {
    if (!runs.empty() && (id == runs.back().second || id - 1 == runs.back().second)) {
      runs.back().second = id;
      continue;
    }
    runs.emplace_back(id, id);
  }
  return runs;
}

// Runs of ids left out by ranges up to this many; more, by a list of every id.
constexpr std::size_t kMostRunsByRange = 4;

}  // namespace

types::Result<std::vector<OutboxRow>> select_rows_to_send(const database::DataStore& store, std::uint64_t limit,
                                                          const std::vector<std::int32_t>& passed_over,
                                                          const std::optional<std::string>& due_by) {
  static constexpr std::array kRead{
      outbox::Column::id,         outbox::Column::document_id, outbox::Column::event,
      outbox::Column::status,     outbox::Column::attempts,    outbox::Column::next_attempt_at,
      outbox::Column::created_at, outbox::Column::event_id,    outbox::Column::payload};
  const std::string id = outbox_column_name(outbox::Column::id);
  database::BuiltStatement statement;
  statement.sql = "SELECT ";
  for (std::size_t i = 0; i < kRead.size(); ++i) statement.sql += (i > 0 ? ", " : "") + outbox_column_name(kRead[i]);
  statement.sql +=
      " FROM " + std::string(kOutboxTable) + " WHERE " + outbox_column_name(outbox::Column::status) + " = ?";
  statement.binds.emplace_back(std::string(kOutboxPending));
  // The rows left out are a few runs of ids as a rule: each run is two values to compare against
  // the index's entries, where a list of every id is a table SQLite builds anew at each run.
  const auto runs = id_runs(passed_over);
  if (runs.size() <= kMostRunsByRange) {
    for (const auto& [first, last] : runs) {
      statement.sql += " AND " + id + " NOT BETWEEN ? AND ?";
      statement.binds.emplace_back(first);
      statement.binds.emplace_back(last);
    }
  } else {
    statement.sql += " AND " + id + " NOT" + in_list(passed_over.size());
    for (const auto row : passed_over) statement.binds.emplace_back(row);
  }
  if (due_by) {
    statement.sql += " AND " + outbox_column_name(outbox::Column::next_attempt_at) + " <= ?";
    statement.binds.emplace_back(*due_by);
  }
  statement.sql += " ORDER BY " + id + " LIMIT ?";
  statement.binds.emplace_back(static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX)));
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  // The columns not read are optional ones: the reader leaves them empty.
  const entity::RowReader<outbox::Entity> reader(rows, "");
  std::vector<OutboxRow> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1000)));
  while (DORVANT_TRY(from_db(rows.next()))) out.push_back(DORVANT_TRY(from_db(reader.read(rows))));
  return out;
}

types::Result<std::optional<OutboxRow>> find_outbox_row(const database::DataStore& store, std::int32_t id) {
  auto lease = DORVANT_TRY(store.acquire());
  return from_db(entity::find_by_key<outbox::Entity>(database::Conn(lease.db()), {Value(id)}));
}

types::Result<std::uint64_t> count_outbox_rows(const database::DataStore& store, std::string_view status) {
  auto lease = DORVANT_TRY(store.acquire());
  database::Select rows(outbox::Entity::info);
  rows.where(outbox_eq(outbox::Column::status, Value(status)));
  const auto statement = DORVANT_TRY(from_db(rows.build_count()));
  const auto count = DORVANT_TRY(from_db(database::query_integer(database::Conn(lease.db()), statement)));
  return static_cast<std::uint64_t>(count < 0 ? 0 : count);
}

types::Result<OutboxRowsPage> list_outbox_rows(const database::DataStore& store,
                                               const std::optional<std::string>& status, std::uint64_t limit,
                                               std::uint64_t offset) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  database::Select rows(outbox::Entity::info);
  if (status) rows.where(outbox_eq(outbox::Column::status, Value(*status)));
  const auto count_statement = DORVANT_TRY(from_db(rows.build_count()));
  OutboxRowsPage page;
  page.total = static_cast<std::uint64_t>(DORVANT_TRY(from_db(database::query_integer(conn, count_statement))));
  rows.order_by(outbox::ref(outbox::Column::id), database::Order::Desc).limit(limit).offset(offset);
  page.rows = DORVANT_TRY(from_db(entity::fetch_all<outbox::Entity>(conn, rows)));
  return page;
}

namespace {

// The requeue of failed rows (all, or the one with `id`); the number of rows requeued. A failed
// row of a document whose same event was queued again after it is superseded instead: the later
// row carries what that one would (a price's renewal, its newer figures), whether it is still to
// go, on its way or already taken, so the old figures never go out after it at a lower seq. A
// row superseded while its batch travelled and answered "rejected" or failed after is such a row.
types::Result<std::int64_t> requeue_failed(const database::DataStore& store, std::optional<std::int32_t> id,
                                           types::UtcTime now) {
  const std::string table(kOutboxTable);
  database::BuiltStatement replaced{
      "UPDATE " + table + " SET \"status\" = ? WHERE \"status\" IN (?, ?) AND EXISTS (SELECT 1 FROM " + table +
          " AS \"later\" WHERE \"later\".\"document_id\" = " + table + ".\"document_id\" AND \"later\".\"event\" = " +
          table + ".\"event\" AND \"later\".\"id\" > " + table + ".\"id\")",
      {Value(kOutboxSuperseded), Value(kOutboxRejected), Value(kOutboxError)}};
  database::BuiltStatement statement{
      "UPDATE " + table +
          " SET \"status\" = ?, \"attempts\" = 0, \"next_attempt_at\" = ?"
          " WHERE \"status\" IN (?, ?)",
      {Value(kOutboxPending), Value(types::rfc3339_utc(now)), Value(kOutboxRejected), Value(kOutboxError)}};
  if (id) {
    replaced.sql += " AND \"id\" = ?";
    replaced.binds.emplace_back(*id);
    statement.sql += " AND \"id\" = ?";
    statement.binds.emplace_back(*id);
  }
  return store.in_transaction([&](SQLite::Database& tx) -> types::Result<std::int64_t> {
    const database::Conn conn(tx);
    DORVANT_TRY(run_outbox_statement(conn, replaced));
    return run_outbox_statement(conn, statement);
  });
}

}  // namespace

types::Result<bool> retry_outbox_row(const database::DataStore& store, std::int32_t id, types::UtcTime now) {
  return DORVANT_TRY(requeue_failed(store, id, now)) == 1;
}

types::Result<std::uint64_t> retry_failed_outbox_rows(const database::DataStore& store, types::UtcTime now) {
  return static_cast<std::uint64_t>(DORVANT_TRY(requeue_failed(store, std::nullopt, now)));
}

types::Result<std::uint64_t> quarantine_unreadable_payloads(const database::DataStore& store,
                                                            const std::string& message) {
  std::vector<std::pair<std::int32_t, std::string>> unreadable;  // id, the bytes made readable
  std::vector<std::pair<std::int32_t, std::string>> pending;
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  {
    auto rows = DORVANT_TRY(from_db(
        database::prepare(conn,
                          "SELECT \"id\", \"status\", CAST(\"payload\" AS BLOB) FROM \"integration_outbox\" WHERE "
                          "\"payload\" IS NOT NULL")));
    sqlite3_stmt* stmt = rows.stmt();
    while (DORVANT_TRY(from_db(rows.next()))) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
      const std::string text(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)));
      if (types::utf8_valid_prefix(text) == text.size()) continue;
      const auto id = static_cast<std::int32_t>(sqlite3_column_int(stmt, 0));
      const auto* status = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      auto readable = types::utf8_or_replaced(text);
      if (status != nullptr && std::string_view(status) == kOutboxPending) pending.emplace_back(id, readable);
      unreadable.emplace_back(id, std::move(readable));
    }
  }
  // A pending row keeps no payload (a retry must not send the stand-in characters as its figures);
  // its error shows what it held. Any other row keeps the readable form for the screen.
  for (auto& [id, text] : pending)
    DORVANT_TRY(mark_outbox_rows_error(conn, {id}, message + ": " + text.substr(0, 200), std::nullopt));
  for (auto& [id, text] : unreadable) {
    const bool was_pending =
        std::any_of(pending.begin(), pending.end(), [id = id](const auto& p) { return p.first == id; });
    DORVANT_TRY(update_outbox_rows(
        conn, {id},
        {{outbox::Column::payload, was_pending ? Value::null(database::ValueKind::Text) : Value(std::move(text))}}));
  }
  return unreadable.size();
}

types::Result<bool> has_later_outbox_row(const database::DataStore& store, std::string_view document_id,
                                         IntegrationEventType event, std::int32_t after_id) {
  auto lease = DORVANT_TRY(store.acquire());
  database::Select later(outbox::Entity::info);
  later.where(outbox_eq(outbox::Column::document_id, Value(document_id)));
  later.where(outbox_eq(outbox::Column::event, Value(event_text(event))));
  later.where(database::gt(outbox::ref(outbox::Column::id), Value(after_id)));
  later.limit(1);
  const auto found =
      DORVANT_TRY(from_db(entity::fetch_one<outbox::Entity>(database::Conn(lease.db()), std::move(later))));
  return found.has_value();
}

types::Result<void> supersede_outbox_rows(const database::Conn& conn) {
  const database::BuiltStatement statement{
      "UPDATE \"integration_outbox\" SET \"status\" = ? WHERE \"status\" IN (?, ?) AND EXISTS ("
      "SELECT 1 FROM \"integration_outbox\" AS \"later\" WHERE \"later\".\"document_id\" = "
      "\"integration_outbox\".\"document_id\" AND \"later\".\"id\" > \"integration_outbox\".\"id\" AND "
      "\"later\".\"status\" = ?)",
      {Value(kOutboxSuperseded), Value(kOutboxError), Value(kOutboxRejected), Value(kOutboxSent)}};
  DORVANT_TRY(run_outbox_statement(conn, statement));
  return {};
}

types::Result<void> supersede_outbox_rows(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  return supersede_outbox_rows(database::Conn(lease.db()));
}

types::Result<void> purge_outbox_journal(const database::DataStore& store, const std::string& cutoff) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::BuiltStatement statement{
      "DELETE FROM \"integration_outbox\" WHERE (\"status\" = ? AND \"sent_at\" < ?) OR "
      "(\"status\" = ? AND \"created_at\" < ?)",
      {Value(kOutboxSent), Value(cutoff), Value(kOutboxSuperseded), Value(cutoff)}};
  DORVANT_TRY(run_outbox_statement(database::Conn(lease.db()), statement));
  return {};
}

types::Result<std::set<std::pair<std::string, std::string>>> shift_event_keys(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  database::Select rows(outbox::Entity::info);
  rows.where(database::is_in(
      outbox::ref(outbox::Column::event),
      {Value(event_text(IntegrationEventType::ShiftOpened)), Value(event_text(IntegrationEventType::ShiftClosed))}));
  const auto found = DORVANT_TRY(from_db(entity::fetch_all<outbox::Entity>(database::Conn(lease.db()), rows)));
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& row : found) out.emplace(row.document_id, row.event);
  return out;
}

}  // namespace dorvant::repositories
