#pragma once
// The catalogue's reference tables: units of measure, marks, taxes and product groups (with their
// discount links), read as the records the front end and the product loader receive.
//
//   auto units = DORVANT_TRY(find_units_by_ids(conn, ids));      // a product page's units
//   auto row = DORVANT_TRY(save_unit_row(tx, dto, stamp));       // inside the caller's transaction
//
// Reads take a connection (a pooled one, or the caller's open transaction). Writes take the
// caller's transaction; every change of a row is saved together with its change record
// (sync::save_and_queue_change), so a rollback drops both. Permanent deletions queue nothing.
//
// Batch readers (`find_*_by_ids`) return every row whose id is listed, soft-deleted rows
// included, in no defined order; the ids go to the database in chunks, so a list of any length
// works. A group carries its live mark and every linked discount that still exists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repositories/read_scope.hpp"
#include "records/catalogue_records.hpp"
#include "entity/discounts.hpp"
#include "entity/groups.hpp"
#include "entity/marks.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::repositories {

using UnitRow = entity::units::Model;
using MarkRow = entity::marks::Model;
using TaxRow = entity::taxes::Model;
using GroupRow = entity::groups::Model;
template <class T>
using Result = types::Result<T>;

// DBDataNotFound("unit_not_found" / "mark_not_found" / "tax_not_found" / "group_not_found").
types::AppError err_unit_not_found();
types::AppError err_mark_not_found();
types::AppError err_tax_not_found();
types::AppError err_group_not_found();

// Database("None of the records are updated"): an edit whose id names no row.
types::AppError err_nothing_updated();

// ---- Rows to records ----

records::UnitEntity unit_from_model(UnitRow row);
records::MarkEntity mark_from_model(MarkRow row);
// A stored order type that is no variant name reads as Income.
records::TaxEntity tax_from_model(TaxRow row);
// A linked discount as group and product lists show it: its order types as stored (unknown names
// left out), no targets.
records::DiscountEntity linked_discount_from_model(entity::discounts::Model row);
// A stored group type that is no variant name reads as No.
records::GroupType group_type_from_text(std::string_view text);
// The group with its live mark (absent when none or not live) and its linked discounts.
Result<records::GroupEntity> group_from_model(const database::Conn& conn, GroupRow row);

// ---- Reads ----

Result<std::vector<records::UnitEntity>> list_units(const database::Conn& conn, Liveness which);
Result<std::vector<records::MarkEntity>> list_marks(const database::Conn& conn, Liveness which);
Result<std::vector<records::TaxEntity>> list_taxes(const database::Conn& conn, Liveness which);
Result<std::vector<records::GroupEntity>> list_groups(const database::Conn& conn, Liveness which);

// The row with this id, live or any; none when there is no such row.
Result<std::optional<UnitRow>> find_unit_row(const database::Conn& conn, std::string_view id, Liveness which);
Result<std::optional<MarkRow>> find_mark_row(const database::Conn& conn, std::string_view id, Liveness which);
Result<std::optional<TaxRow>> find_tax_row(const database::Conn& conn, std::string_view id, Liveness which);
Result<std::optional<GroupRow>> find_group_row(const database::Conn& conn, std::string_view id, Liveness which);

// The live row with this id as its record; the table's not-found error otherwise.
Result<records::UnitEntity> find_unit_by_id(const database::Conn& conn, std::string_view id);
Result<records::MarkEntity> find_mark_by_id(const database::Conn& conn, std::string_view id);
Result<records::TaxEntity> find_tax_by_id(const database::Conn& conn, std::string_view id);
Result<records::GroupEntity> find_group_by_id(const database::Conn& conn, std::string_view id);

// Every listed row, soft-deleted ones included (repeated ids give one record).
Result<std::vector<records::UnitEntity>> find_units_by_ids(const database::Conn& conn,
                                                           std::span<const std::string> ids);
Result<std::vector<records::MarkEntity>> find_marks_by_ids(const database::Conn& conn,
                                                           std::span<const std::string> ids);
Result<std::vector<records::TaxEntity>> find_taxes_by_ids(const database::Conn& conn, std::span<const std::string> ids);
Result<std::vector<records::GroupEntity>> find_groups_by_ids(const database::Conn& conn,
                                                             std::span<const std::string> ids);

// The discounts linked to each listed group, in link order; links to missing discounts are
// left out, soft-deleted discounts are kept.
struct GroupDiscounts {
  std::string group_id;
  std::vector<records::DiscountEntity> discounts;
};
Result<std::vector<GroupDiscounts>> find_group_discounts(const database::Conn& conn,
                                                         std::span<const std::string> group_ids);

// The `discount_id` of every link of the group, in link order.
Result<std::vector<std::string>> find_group_discount_ids(const database::Conn& conn, std::string_view group_id);

// ---- Writes (inside the caller's transaction) ----

// A save creates the row when the argument has no id (new UUID, version 1) and otherwise edits
// the row with that id, soft-deleted or not: version + 1, `created_at` kept, `deleted_at`
// cleared, this station's device. An id that names no row gives err_nothing_updated().
Result<UnitRow> save_unit_row(SQLite::Database& tx, const records::UnitDTO& dto, const sync::ChangeStamp& stamp);
Result<MarkRow> save_mark_row(SQLite::Database& tx, const records::MarkDTO& dto, const sync::ChangeStamp& stamp);
Result<TaxRow> save_tax_row(SQLite::Database& tx, const records::TaxDTO& dto, const sync::ChangeStamp& stamp);
// The group row and its links, replaced by `dto.discount_ids` (in order, each id once).
Result<GroupRow> save_group_row(SQLite::Database& tx, const records::GroupDTO& dto, const sync::ChangeStamp& stamp);

// Removes the group's links and writes one per distinct id, in first-seen order.
Result<void> replace_group_discount_links(SQLite::Database& tx, std::string_view group_id,
                                          std::span<const std::string> discount_ids);

// Every id that stands in exactly one of the lists, ascending byte order, each once.
std::vector<std::string> symmetric_difference_ids(std::span<const std::string> first,
                                                  std::span<const std::string> second);

// Queues each listed discount that exists again (`updated_at` = now, version + 1, device kept),
// so its change record shows its new group links. Ids without a row are skipped.
Result<void> requeue_linked_discounts(SQLite::Database& tx, std::span<const std::string> discount_ids,
                                      std::string_view now);

// Soft deletion of a live row: `deleted_at` = `updated_at` = now, version + 1, device kept;
// queued with version 0. The table's not-found error when no live row has the id.
Result<UnitRow> soft_delete_unit(SQLite::Database& tx, std::string_view id, std::string_view now);
Result<MarkRow> soft_delete_mark(SQLite::Database& tx, std::string_view id, std::string_view now);
Result<TaxRow> soft_delete_tax(SQLite::Database& tx, std::string_view id, std::string_view now);
Result<GroupRow> soft_delete_group(SQLite::Database& tx, std::string_view id, std::string_view now);

// Restoration of any row with the id: `deleted_at` cleared, `updated_at` = now, version + 1,
// device kept; queued with the new version. The table's not-found error when there is no row.
Result<UnitRow> restore_unit_row(SQLite::Database& tx, std::string_view id, std::string_view now);
Result<MarkRow> restore_mark_row(SQLite::Database& tx, std::string_view id, std::string_view now);
Result<TaxRow> restore_tax_row(SQLite::Database& tx, std::string_view id, std::string_view now);
Result<GroupRow> restore_group_row(SQLite::Database& tx, std::string_view id, std::string_view now);

// Removes the row with this id for good (rows pointing at it keep the id); the number removed.
Result<std::int64_t> delete_unit_permanently(const database::Conn& conn, std::string_view id);
Result<std::int64_t> delete_mark_permanently(const database::Conn& conn, std::string_view id);
Result<std::int64_t> delete_tax_permanently(const database::Conn& conn, std::string_view id);
Result<std::int64_t> delete_group_permanently(const database::Conn& conn, std::string_view id);

}  // namespace dorvant::repositories
