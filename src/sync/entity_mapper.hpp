#pragma once
// The sync entity mapper. Sending side: a local row as the data of its change record, by entity
// type and id, and every row of one entity type for the first full upload (reads only). Receiving
// side: one item of the central server stored in the local tables, where the server always wins
// but for the few locally kept fields. Everything runs on the connection given (a pooled one, or
// the caller's open transaction); what the receiving side writes is not queued for the server,
// but for the rows a received one makes the till give way (`apply_server_item`).
//
//   DORVANT_TRY(sync::apply_server_item(db, "users", id, item.data, item.deleted_at));

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"
#include "sync/queue.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// The row's JSON object (users completed with "roles", discounts with their links and parsed
// "order_types"; a client's password as stored, sealed: sync/client_passwords.hpp); none when no
// row has the id, and always none for "department_product". An unknown entity type is logged as a
// warning and fails with "Unknown entity type: <text>".
[[nodiscard]] types::Result<std::optional<types::Json>> serialize_entity_by_id(SQLite::Database& db,
                                                                               std::string_view entity_type,
                                                                               std::string_view id);

// One row of a full upload: the three values of its change record.
struct SyncRowData {
  std::string entity_id;
  types::Json data;
  std::int64_t version = 0;
};

// The rows of the entity type whose column `column` holds `value` (the lines or the payments of
// one order), soft-deleted ones included, in the database's order, each as
// `serialize_entity_by_id` gives it: one read where the ids and then each row would take one
// each. An unknown column fails as the statement layer refuses it.
[[nodiscard]] types::Result<std::vector<SyncRowData>> read_rows_where(SQLite::Database& db,
                                                                      std::string_view entity_type,
                                                                      std::string_view column, std::string_view value);

// The data of an `orders` row as `serialize_entity_by_id` gives it for the row's id, for a
// writer that holds the row as stored in its transaction.
[[nodiscard]] types::Result<types::Json> serialize_order_row(SQLite::Database& db, const entity::orders::Model& row);
// The same data written straight as its change record's text (what to_json_text gives of it).
std::string order_row_text(const entity::orders::Model& row);

// Payments rows a writer holds as stored, as their change record texts (their data as
// `serialize_entity_by_id` gives it, written as text), in the same order.
std::vector<SyncRowText> payment_row_texts(const std::vector<entity::payments::Model>& rows);

// `read_rows_where` with each row's data written straight as text (sync/queue.hpp) (what to_json_text gives of
// its data there).
[[nodiscard]] types::Result<std::vector<SyncRowText>> read_row_texts_where(SQLite::Database& db,
                                                                           std::string_view entity_type,
                                                                           std::string_view column,
                                                                           std::string_view value);

// Every row of the entity type, soft-deleted ones included, in the database's order, each as
// `serialize_entity_by_id` gives it; an empty list for "department_product".
[[nodiscard]] types::Result<std::vector<SyncRowData>> read_all_rows_of_type(SQLite::Database& db,
                                                                            std::string_view entity_type);

// Which rows of a type a page of the full upload takes.
enum class UploadRows { Deleted, Live };

// A page of the full upload: at most `limit` rows of the entity type, the soft-deleted or the
// live ones (a table without `deleted_at` has live ones only), in id order after `after_id`,
// each as `serialize_entity_by_id` gives it; an empty list for "department_product". Page by
// page, a table of any size is queued without being held in memory whole.
[[nodiscard]] types::Result<std::vector<SyncRowData>> read_upload_page(SQLite::Database& db,
                                                                       std::string_view entity_type, UploadRows which,
                                                                       const std::optional<std::string>& after_id,
                                                                       std::size_t limit);

// The rows of every entity type's table, `department_product` included.
[[nodiscard]] types::Result<std::uint64_t> count_local_rows(SQLite::Database& db);

// ---- receiving side

// What a received row is: one the server sent (a pull, a live change), or the server's own row
// that answers a change of this till the server rejected.
enum class ReceivedRow : std::uint8_t { Sent, AnswersRejectedChange };

// One received item: products (with the merges the server decided), department stock rows,
// deletions (a soft delete that writes only `deleted_at`) and whole rows. A received order or
// order line moves the balances of the products its lines count (sync/line_balance.hpp).
// Storing a row may queue the till's own changes: the deletion of a seed user or the merge of a
// product of the same code that gives way to another row. For a row that answers a rejected
// change nothing of that row itself is queued: the rejection settles the change (the server's
// row stands there, and asking again would bring the same row back without end). The item is
// written whole or not at all, in one write transaction taken before its first read (nested in
// the caller's open transaction): a till's own write at the same time waits for it, or it for
// that write, and neither fails for the lock.
[[nodiscard]] types::Result<void> apply_server_item(SQLite::Database& db, std::string_view entity_type,
                                                    std::string_view id, const types::Json& data,
                                                    const std::optional<std::string>& deleted_at,
                                                    ReceivedRow received = ReceivedRow::Sent);

// Stores a received row: completed from the locally kept fields of the local row, prepared
// (users: stored password and version kept, seed users of the same name retired; clients:
// password sealed; discounts: link lists taken out), normalised, read into the row record, then
// updated or inserted, then the discount's links or the user's roles. Failures are logged
// ("❌ DESER FAIL entity::…", "❌ INSERT FAIL entity::…", never with a password) and returned as
// Database.
[[nodiscard]] types::Result<void> upsert_entity_from_json(SQLite::Database& db, std::string_view entity_type,
                                                          const types::Json& item);

// The fields whose local value survives when a received item leaves them out.
std::span<const std::string_view> locally_kept_fields(std::string_view entity_type);

// A copy of the item with each listed field it lacks (null counts as present) taken from the
// local row's JSON, when that has it.
types::Json fill_missing_from_local(const types::Json& item, std::span<const std::string_view> fields,
                                    const types::Json* local);

// Soft-deletes a row of the 22 soft-deletable tables (the 20 of the catalogue, orders and
// equipment, and contract cars and contract products); any other type fails with Database
// "Unknown entity type for soft-delete: <type>". An id no row has succeeds.
[[nodiscard]] types::Result<void> soft_delete_entity(SQLite::Database& db, std::string_view entity_type,
                                                     std::string_view id, std::string_view deleted_at);

// Stores a department stock row unless the stored one has a higher version; only when the row
// was written does the live product's `balance` follow it.
[[nodiscard]] types::Result<void> upsert_department_product(SQLite::Database& db, const types::Json& data);

// Replaces the user's role links by the roles of these names (other elements and unknown names
// are passed over).
[[nodiscard]] types::Result<void> sync_user_roles(SQLite::Database& db, std::string_view user_id,
                                                  const types::JsonArray& roles);

// Folds the merged product `source` into the kept product `target`: deferred (nothing done) while
// the kept product is not stored; otherwise its department rows are dropped, every reference
// is remapped onto the kept product and what its lines count moves to the kept product's balance.
[[nodiscard]] types::Result<void> apply_product_merge(SQLite::Database& db, std::string_view source,
                                                      std::string_view target);

}  // namespace dorvant::sync
