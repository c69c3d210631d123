#include "repositories/integration/outbox_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "database/statement.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/time_format.hpp"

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
      entity::ActiveModel<outbox::Entity> form;
      form.put<outbox::Column::id>(found->id);
      form.put<outbox::Column::payload>(std::move(payload));
      // Under a new id: the row may be in a batch on its way with its old figures, whose answer
      // then names the old id and leaves this row pending.
      form.put<outbox::Column::event_id>(types::uuid_v4());
      const auto changed = DORVANT_TRY(from_db(entity::update<outbox::Entity>(conn, form)));
      if (changed == 0) return std::unexpected(types::AppError::Database("None of the database rows are affected"));
      return true;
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

types::Result<void> set_outbox_response_bodies(const database::Conn& conn,
                                               const std::vector<std::pair<std::int32_t, std::string>>& bodies,
                                               const std::vector<std::string>& event_ids,
                                               const std::vector<OutboxChange>& changes) {
  if (bodies.empty()) return {};
  const std::string id = outbox_column_name(outbox::Column::id);
  database::BuiltStatement statement;
  statement.sql = update_verb(conn) + std::string(kOutboxTable) + " SET " +
                  outbox_column_name(outbox::Column::response_body) + " = CASE " + id;
  statement.binds.reserve(bodies.size() * 3 + changes.size() + event_ids.size());
  for (const auto& [row, body] : bodies) {
    statement.sql += " WHEN ? THEN ?";
    statement.binds.emplace_back(row);
    statement.binds.emplace_back(body);
  }
  statement.sql += " END";
  append_outbox_changes(statement, changes, ", ");
  statement.sql += " WHERE " + id + in_list(bodies.size());
  for (const auto& entry : bodies) statement.binds.emplace_back(entry.first);
  guard_outbox_event_ids(statement, event_ids);
  DORVANT_TRY(run_outbox_statement(conn, statement));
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

types::Result<std::vector<OutboxRow>> select_pending_rows(const database::DataStore& store, std::uint64_t limit,
                                                          const std::vector<std::int32_t>& passed_over) {
  auto lease = DORVANT_TRY(store.acquire());
  database::Select pending(outbox::Entity::info);
  pending.where(outbox_eq(outbox::Column::status, Value(kOutboxPending)));
  if (!passed_over.empty()) {
    std::vector<Value> ids;
    ids.reserve(passed_over.size());
    for (const auto id : passed_over) ids.emplace_back(id);
    pending.where(database::negate(database::is_in(outbox::ref(outbox::Column::id), std::move(ids))));
  }
  pending.order_by(outbox::ref(outbox::Column::id)).limit(limit);
  return from_db(entity::fetch_all<outbox::Entity>(database::Conn(lease.db()), pending));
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

// The requeue of failed rows (all, or the one with `id`); the number of rows changed.
types::Result<std::int64_t> requeue_failed(const database::DataStore& store, std::optional<std::int32_t> id,
                                           types::UtcTime now) {
  auto lease = DORVANT_TRY(store.acquire());
  database::BuiltStatement statement{
      "UPDATE " + std::string(kOutboxTable) +
          " SET \"status\" = ?, \"attempts\" = 0, \"next_attempt_at\" = ?"
          " WHERE \"status\" IN (?, ?)",
      {Value(kOutboxPending), Value(types::rfc3339_utc(now)), Value(kOutboxRejected), Value(kOutboxError)}};
  if (id) {
    statement.sql += " AND \"id\" = ?";
    statement.binds.emplace_back(*id);
  }
  return run_outbox_statement(database::Conn(lease.db()), statement);
}

}  // namespace

types::Result<bool> retry_outbox_row(const database::DataStore& store, std::int32_t id, types::UtcTime now) {
  return DORVANT_TRY(requeue_failed(store, id, now)) == 1;
}

types::Result<std::uint64_t> retry_failed_outbox_rows(const database::DataStore& store, types::UtcTime now) {
  return static_cast<std::uint64_t>(DORVANT_TRY(requeue_failed(store, std::nullopt, now)));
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
