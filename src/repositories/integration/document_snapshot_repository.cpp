/*
 * Stores one snapshot per accounting document and answers questions about it. Both saving
 * functions go through one insert and differ in their conflict clause, which either replaces the
 * stored row or keeps it. Reads turn rows into `DocumentSnapshot`, and the last functions work on
 * those values without the database. Posting times are brought to one UTC text form on the way in,
 * because the period query compares them as text.
 */
#include "repositories/integration/document_snapshot_repository.hpp"

#include "database/statement.hpp"
#include "database/statement_exec.hpp"
#include "entity/crud.hpp"
#include "entity/integration_documents.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::repositories {

namespace {

namespace documents = entity::integration_documents;
using database::Value;

// These texts are both written and compared: `set_snapshot_status` looks for the first and
// `snapshot_from_row` for the second. A changed spelling would no longer match rows already
// stored.
constexpr std::string_view kSnapshotPosted = "posted";
constexpr std::string_view kSnapshotDeleted = "deleted";

// The stored posting time: an RFC 3339 text in UTC with whole seconds, any other text unchanged.
std::string stored_posting_time(const std::string& posted_at) {
  // For example, "2025-03-01T08:30:15+05:00" is stored as "2025-03-01T03:30:15Z". Without this,
  // times with different offsets would not sort by moment.
  const auto parsed = types::parse_rfc3339(posted_at);
  return parsed ? types::rfc3339_utc(*parsed) : posted_at;
}

// Takes the row by value and moves its texts out, so a long payload is not copied.
DocumentSnapshot snapshot_from_row(documents::Model row) {
  DocumentSnapshot out;
  out.deleted = row.status == kSnapshotDeleted;
  out.document_id = std::move(row.document_id);
  out.payload = std::move(row.payload);
  out.checksum = std::move(row.checksum);
  out.posted_at = std::move(row.posted_at);
  out.deleted_at = std::move(row.deleted_at);
  return out;
}

// The insert of a snapshot row with its conflict rule; the number of rows it wrote.
types::Result<std::int64_t> insert_snapshot(const database::DataStore& store, const records::Document& document,
                                            bool deleted, const std::optional<std::string>& deleted_at,
                                            types::UtcTime now, std::string_view on_conflict) {
  auto lease = DORVANT_TRY(store.acquire());
  // `on_conflict` becomes part of the SQL and is not bound, so it must be fixed text such as the
  // two callers pass. The conflict target relies on `document_id` being unique in the table.
  const database::BuiltStatement statement{
      "INSERT INTO \"integration_documents\" (\"document_id\", \"status\", \"payload\", \"checksum\", "
      "\"posted_at\", \"deleted_at\", \"updated_at\") VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(\"document_id\") " +
          std::string(on_conflict),
      {Value(document.id), Value(deleted ? kSnapshotDeleted : kSnapshotPosted), Value(types::write_json(document)),
       Value(document.checksum), Value(stored_posting_time(document.posted_at)), Value(deleted_at),
       Value(types::rfc3339_utc(now))}};
  return from_db(database::execute(database::Conn(lease.db()), statement));
}

}  // namespace

types::Result<void> save_document_snapshot(const database::DataStore& store, const records::Document& document,
                                           bool deleted, const std::optional<std::string>& deleted_at,
                                           types::UtcTime now) {
  // `excluded` is SQLite's name for the row the insert tried to add. The row count is dropped,
  // since a row is written whether it was new or replaced.
  DORVANT_TRY(insert_snapshot(store, document, deleted, deleted_at, now,
                              "DO UPDATE SET \"status\" = excluded.\"status\", \"payload\" = excluded.\"payload\", "
                              "\"checksum\" = excluded.\"checksum\", \"posted_at\" = excluded.\"posted_at\", "
                              "\"deleted_at\" = excluded.\"deleted_at\", \"updated_at\" = excluded.\"updated_at\""));
  return {};
}

types::Result<bool> save_resync_snapshot(const database::DataStore& store, const records::Document& document,
                                         bool deleted, const std::optional<std::string>& deleted_at,
                                         types::UtcTime now) {
  // DO NOTHING reports 0 rows when the document already has a snapshot, which gives false. The
  // test and the insert are one statement, so no other writer can come between them.
  return DORVANT_TRY(insert_snapshot(store, document, deleted, deleted_at, now, "DO NOTHING")) > 0;
}

types::Result<bool> set_snapshot_status(const database::DataStore& store, std::string_view document_id,
                                        const std::string& deleted_at, types::UtcTime now) {
  auto lease = DORVANT_TRY(store.acquire());
  // The status test in the WHERE makes a repeated call change nothing and return false, so the
  // first `deleted_at` stays. Payload, checksum and posting time are left untouched.
  const database::BuiltStatement statement{
      "UPDATE \"integration_documents\" SET \"status\" = ?, \"deleted_at\" = ?, \"updated_at\" = ? "
      "WHERE \"document_id\" = ? AND \"status\" = ?",
      {Value(kSnapshotDeleted), Value(deleted_at), Value(types::rfc3339_utc(now)), Value(document_id),
       Value(kSnapshotPosted)}};
  return DORVANT_TRY(from_db(database::execute(database::Conn(lease.db()), statement))) > 0;
}

types::Result<std::optional<DocumentSnapshot>> find_document_snapshot(const database::Conn& conn,
                                                                      std::string_view document_id) {
  auto row = DORVANT_TRY(from_db(entity::find_by_key<documents::Entity>(conn, {Value(document_id)})));
  // No snapshot is a successful empty result, distinct from a failed query.
  if (!row) return std::optional<DocumentSnapshot>();
  return std::optional(snapshot_from_row(std::move(*row)));
}

types::Result<std::optional<DocumentSnapshot>> find_document_snapshot(const database::DataStore& store,
                                                                      std::string_view document_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return find_document_snapshot(database::Conn(lease.db()), document_id);
}

types::Result<std::vector<DocumentSnapshot>> list_period_snapshots(const database::DataStore& store,
                                                                   types::UtcTime from, types::UtcTime to) {
  auto lease = DORVANT_TRY(store.acquire());
  database::Select rows(documents::Entity::info);
  // Both bounds get the same text form as the stored times, so text comparison follows time. A
  // document posted exactly at `to` falls in the next period, so adjoining periods do not share
  // one.
  rows.where(database::ge(documents::ref(documents::Column::posted_at), Value(types::rfc3339_utc(from))));
  rows.where(database::lt(documents::ref(documents::Column::posted_at), Value(types::rfc3339_utc(to))));
  rows.order_by(documents::ref(documents::Column::posted_at));
  auto found = DORVANT_TRY(from_db(entity::fetch_all<documents::Entity>(database::Conn(lease.db()), rows)));
  std::vector<DocumentSnapshot> out;
  out.reserve(found.size());
  for (auto& row : found) out.push_back(snapshot_from_row(std::move(row)));
  return out;
}

// A payload that does not parse, has no "items" or holds something other than an array there gives
// false. So `{"items":[]}` is empty, but `{}` is not.
bool payload_items_empty(const DocumentSnapshot& snapshot) {
  const auto parsed = types::parse_json(snapshot.payload);
  if (!parsed) return false;
  const auto* items = parsed->find("items");
  return items != nullptr && items->as_array() != nullptr && items->as_array()->empty();
}

// The flag is tested first, so the payload of a deleted snapshot is not parsed.
bool snapshot_is_void(const DocumentSnapshot& snapshot) { return snapshot.deleted || payload_items_empty(snapshot); }

void snapshot_reconcile_status(const std::vector<DocumentSnapshot>& snapshots,
                               std::vector<records::ReconcileDocument>& out) {
  for (const auto& snapshot : snapshots) {
    // Worked out once because it may parse the payload, and both fields below need it. The
    // reported word differs from the stored status: "deleted" goes out as "cancelled".
    const bool void_document = snapshot_is_void(snapshot);
    out.push_back(records::ReconcileDocument{snapshot.document_id, void_document ? std::string() : snapshot.checksum,
                                             void_document ? "cancelled" : "posted"});
  }
}

}  // namespace dorvant::repositories
