/*
 * Moves every listed reference to a row from one id to another, inside one savepoint, and then
 * settles the row itself and its queued changes. The constant tables name, for a parent entity
 * type, the columns that hold its id; the same list drives both the SQL updates of stored rows and
 * the patching of queued JSON, so the two cannot drift apart. `apply_remap` runs the helpers in a
 * fixed order: child rows, parent row, parent changes, child changes, then queuing of the moved
 * rows. Failures travel up as results, and an early return drops the savepoint, which undoes the
 * steps before it.
 */
#include "sync/remap.hpp"

#include <SQLiteCpp/Database.h>

#include <array>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "entity/crud.hpp"
#include "entity/sync_queue.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/time_format.hpp"
#include "sync/change_record.hpp"
#include "sync/entity_types.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

namespace q = entity::sync_queue;
using database::BuiltStatement;
using database::Value;
using types::AppError;
using types::Json;

// The span owns nothing: it points into one of the constant arrays below, which live as long as
// the program, so spans handed out by `child_references` stay valid.
struct ParentReferences {
  std::string_view entity_type;
  std::span<const ChildReference> children;
};

// Table and column names here are formatted into SQL, and the column is also the member name
// looked up in queued JSON. The array size must equal the number of entries: a larger size
// compiles and leaves entries with empty names, which would end up in the statements. A table with
// two references to the parent, such as `shifts`, is listed once per column.
constexpr std::array<ChildReference, 5> kUserChildren{{{"user_to_role", "user_id"},
                                                       {"shifts", "user_open_id"},
                                                       {"shifts", "user_close_id"},
                                                       {"orders", "created_by_user_id"},
                                                       {"orders", "moved_by_user_id"}}};
constexpr std::array<ChildReference, 1> kUnitChildren{{{"products", "unit_id"}}};
constexpr std::array<ChildReference, 1> kMarkChildren{{{"groups", "mark_id"}}};
constexpr std::array<ChildReference, 2> kCameraChildren{{{"dispensers", "camera_id"}, {"photos", "camera_id"}}};
constexpr std::array<ChildReference, 1> kTaxChildren{{{"tax_to_product", "tax_id"}}};
constexpr std::array<ChildReference, 4> kDiscountChildren{{{"contract_products", "discount_id"},
                                                           {"discount_to_group", "discount_id"},
                                                           {"discount_to_product", "discount_id"},
                                                           {"limits", "discount_id"}}};
constexpr std::array<ChildReference, 3> kClientChildren{
    {{"cards", "client_id"}, {"contracts", "client_id"}, {"orders", "client_id"}}};
constexpr std::array<ChildReference, 1> kPortChildren{{{"dispensers", "port_id"}}};
// `groups` refers to itself: remapping a group also re-points the groups whose `parent_id` names
// it.
constexpr std::array<ChildReference, 3> kGroupChildren{
    {{"groups", "parent_id"}, {"products", "group_id"}, {"discount_to_group", "group_id"}}};
constexpr std::array<ChildReference, 1> kDispenserChildren{{{"nozzles", "dispenser_id"}}};
constexpr std::array<ChildReference, 4> kContractChildren{{{"contract_payments", "contract_id"},
                                                           {"contract_cars", "contract_id"},
                                                           {"contract_products", "contract_id"},
                                                           {"orders", "contract_id"}}};
constexpr std::array<ChildReference, 7> kProductChildren{{{"contract_products", "product_id"},
                                                          {"discount_to_product", "product_id"},
                                                          {"limits", "product_id"},
                                                          {"order_items", "product_id"},
                                                          {"prices", "product_id"},
                                                          {"tanks", "product_id"},
                                                          {"tax_to_product", "product_id"}}};
// Order items hold no nozzle or tank: the fuelling order of an item names its nozzle.
constexpr std::array<ChildReference, 1> kNozzleChildren{{{"fueling_order", "nozzle_id"}}};
constexpr std::array<ChildReference, 4> kCardChildren{
    {{"card_topups", "card_id"}, {"fueling_order", "card_id"}, {"limits", "card_id"}, {"payments", "card_id"}}};
constexpr std::array<ChildReference, 1> kTankChildren{{{"nozzles", "tank_id"}}};
constexpr std::array<ChildReference, 5> kOrderChildren{{{"card_topups", "order_id"},
                                                        {"settlement_journal", "order_id"},
                                                        {"order_items", "order_id"},
                                                        {"payments", "order_id"},
                                                        {"photos", "order_id"}}};
constexpr std::array<ChildReference, 4> kOrderItemChildren{{{"fueling_order", "order_item_id"},
                                                            {"order_item_discounts", "order_item_id"},
                                                            {"order_item_taxes", "order_item_id"},
                                                            {"order_item_to_contract_product", "order_item_id"}}};
constexpr std::array<ChildReference, 2> kContractProductChildren{
    {{"fueling_order", "contract_product_id"}, {"order_item_to_contract_product", "contract_product_id"}}};
constexpr std::array<ChildReference, 3> kContractCarChildren{
    {{"cards", "contract_car_id"}, {"limits", "contract_car_id"}, {"orders", "contract_car_id"}}};

// Keyed by entity type and matched exactly. A parent missing here, or a new reference column
// missing from its array, does not fail the remap: the row is still moved or deleted, while the
// unlisted column keeps the old id.
constexpr std::array<ParentReferences, 19> kParents{{
    {"users", kUserChildren},
    {"units", kUnitChildren},
    {"marks", kMarkChildren},
    {"cameras", kCameraChildren},
    {"taxes", kTaxChildren},
    {"discounts", kDiscountChildren},
    {"clients", kClientChildren},
    {"dispenser_ports", kPortChildren},
    {"groups", kGroupChildren},
    {"dispensers", kDispenserChildren},
    {"contracts", kContractChildren},
    {"products", kProductChildren},
    {"nozzles", kNozzleChildren},
    {"cards", kCardChildren},
    {"tanks", kTankChildren},
    {"orders", kOrderChildren},
    {"order_items", kOrderItemChildren},
    {"contract_products", kContractProductChildren},
    {"contract_cars", kContractCarChildren},
}};

// Link tables: rows are the pair of ids they join, so a re-pointed row may collide.
bool is_link_table(std::string_view table) {
  // Membership picks the update mode in `rewrite_children`. A table outside this list gets a plain
  // UPDATE, where a uniqueness conflict fails the step and with it the whole remap.
  return table == "user_to_role" || table == "tax_to_product" || table == "discount_to_group" ||
         table == "discount_to_product";
}

AppError remap_error(std::string_view label, std::string_view text) {
  return AppError::Database(fmt::format("apply_remap: {}: {}", label, text));
}

// Identifiers cannot be bound as SQL parameters, so names go into the text through this quoting,
// while ids are bound as `?` values.
std::string quoted(std::string_view name) { return database::quote_identifier(name); }

// Runs a statement; a failure becomes the remap's error under `label`.
types::Result<std::int64_t> run_step(SQLite::Database& db, const BuiltStatement& stmt, std::string_view label) {
  // The count handed back is used by callers for logging; zero affected rows is a success, not an
  // error.
  auto done = database::execute(database::Conn(db), stmt);
  if (!done) return std::unexpected(remap_error(label, done.error().text));
  return *done;
}

// The waiting change records of one entity type (and one entity, when given), lowest id first.
types::Result<std::vector<q::Model>> waiting_changes(SQLite::Database& db, std::string_view entity_type,
                                                     std::optional<std::string_view> entity_id,
                                                     std::string_view label) {
  database::Select select(q::table);
  select.where(database::eq(q::ref(q::Column::synced), Value(false)));
  select.where(database::eq(q::ref(q::Column::entity_type), Value(entity_type)));
  // Without an entity id the filter covers every waiting record of the type, as the child scan
  // needs; the parent scan passes the old id to narrow it.
  if (entity_id) select.where(database::eq(q::ref(q::Column::entity_id), Value(*entity_id)));
  select.order_by(q::ref(q::Column::id));
  auto rows = entity::fetch_all<q::Entity>(database::Conn(db), select);
  if (!rows) return std::unexpected(remap_error(label, rows.error().text));
  return std::move(*rows);
}

// A synchronised row whose reference the remap re-points.
struct MovedChild {
  // The sync entity type, not the table name, because that is what `touch_and_queue_row` is given
  // later.
  std::string entity_type;
  std::string id;
};

// The ids of the child table's rows that hold the old id, when the table is a synchronised one.
types::Result<void> collect_moved(SQLite::Database& db, const ChildReference& child, std::string_view old_id,
                                  std::vector<MovedChild>& out) {
  // A child table without a sync entity type has no changes to send, so its rows are left out of
  // the list; they are still re-pointed by the caller.
  const auto type = entity_type_of_table(child.table);
  if (!type) return {};
  // Same label as the update that follows, so a failure to read the ids is reported under that
  // step, for example as "UPDATE products.unit_id".
  const std::string label = fmt::format("UPDATE {}.{}", child.table, child.column);
  const BuiltStatement select{fmt::format("SELECT id FROM {} WHERE {} = ?", quoted(child.table), quoted(child.column)),
                              {Value(old_id)}};
  auto rows = database::run(database::Conn(db), select);
  if (!rows) return std::unexpected(remap_error(label, rows.error().text));
  for (;;) {
    auto more = rows->next();
    if (!more) return std::unexpected(remap_error(label, more.error().text));
    if (!*more) return {};
    auto id = database::FieldCodec<std::string>::decode(rows->stmt(), 0, "id");
    if (!id) return std::unexpected(remap_error(label, id.error().text));
    out.push_back({std::string(type->entity_type), std::move(*id)});
  }
}

types::Result<void> rewrite_children(SQLite::Database& db, std::span<const ChildReference> children,
                                     std::string_view old_id, std::string_view new_id, std::vector<MovedChild>* moved) {
  auto log = logging::logger(kRemapTarget);
  for (const auto& child : children) {
    const bool link = is_link_table(child.table);
    // Must run before the update: afterwards the moved rows hold the new id and can no longer be
    // told from rows that had it all along. Link rows are not collected; for remapped products and
    // groups, `settle_push_ack` queues the linked discounts instead. An order with the old user in
    // both of its user columns is collected twice, once per column.
    if (moved != nullptr && !link) DORVANT_TRY(collect_moved(db, child, old_id, *moved));
    // OR IGNORE leaves a link row as it was when its new pair already exists. With rows (tax A,
    // product P) and (tax B, product P), remapping A to B cannot turn the first into a second (B,
    // P), so it stays (A, P) for the DELETE below.
    const BuiltStatement update{fmt::format("UPDATE {}{} SET {} = ? WHERE {} = ?", link ? "OR IGNORE " : "",
                                            quoted(child.table), quoted(child.column), quoted(child.column)),
                                {Value(new_id), Value(old_id)}};
    const auto rows = DORVANT_TRY(run_step(db, update, fmt::format("UPDATE {}.{}", child.table, child.column)));
    if (rows > 0) log->debug("remap: child FK rewritten table={} column={} rows={}", child.table, child.column, rows);
    if (link) {
      // Whatever still holds the old id after the update is a pair that already exists under the
      // new id, so deleting it loses no link.
      const BuiltStatement leftovers{
          fmt::format("DELETE FROM {} WHERE {} = ?", quoted(child.table), quoted(child.column)), {Value(old_id)}};
      DORVANT_TRY(run_step(db, leftovers, fmt::format("DELETE duplicate {}.{}", child.table, child.column)));
    }
  }
  return {};
}

types::Result<void> settle_parent_row(SQLite::Database& db, std::string_view table, std::string_view old_id,
                                      std::string_view new_id, bool foreign_company) {
  if (foreign_company) {
    // The rename is possible only while no row has the new id; otherwise two rows would share it.
    // When one is present, that row stays as it is and only the old one goes.
    const BuiltStatement probe{fmt::format("SELECT COUNT(*) FROM {} WHERE id = ?", quoted(table)), {Value(new_id)}};
    auto present = database::query_integer(database::Conn(db), probe);
    if (!present) return std::unexpected(remap_error(fmt::format("look up {} new_id", table), present.error().text));
    if (*present == 0) {
      const BuiltStatement rename{fmt::format("UPDATE {} SET id = ? WHERE id = ?", quoted(table)),
                                  {Value(new_id), Value(old_id)}};
      DORVANT_TRY(run_step(db, rename, fmt::format("rename {} row", table)));
    }
  }
  // After a rename this matches nothing and reports zero rows. In the other cases it removes the
  // old row, whose listed children have been re-pointed by then.
  const BuiltStatement remove{fmt::format("DELETE FROM {} WHERE id = ?", quoted(table)), {Value(old_id)}};
  const auto rows = DORVANT_TRY(run_step(db, remove, fmt::format("DELETE {} old_id row", table)));
  logging::logger(kRemapTarget)->debug("remap: duplicate parent row deleted table={} rows={}", table, rows);
  return {};
}

types::Result<void> settle_parent_changes(SQLite::Database& db, std::string_view entity_type, std::string_view old_id,
                                          std::string_view new_id, bool foreign_company) {
  if (!foreign_company) {
    // The row is gone under its old id, so a record left waiting would still push a change for it.
    // Records already marked synced are not touched.
    auto stmt = database::delete_statement(
        q::table, database::all_of({database::eq(q::ref(q::Column::synced), Value(false)),
                                    database::eq(q::ref(q::Column::entity_type), Value(entity_type)),
                                    database::eq(q::ref(q::Column::entity_id), Value(old_id))}));
    if (!stmt) return std::unexpected(remap_error("cleanup parent sync_queue", stmt.error().text));
    DORVANT_TRY(run_step(db, *stmt, "cleanup parent sync_queue"));
    return {};
  }
  const auto rows = DORVANT_TRY(waiting_changes(db, entity_type, old_id, "scan parent sync_queue"));
  for (const auto& row : rows) {
    std::string data = row.data;
    // Data that does not parse, or has no `id` member, is kept as it is; the record's `entity_id`
    // is changed all the same.
    if (auto parsed = types::parse_json(row.data)) {
      if (parsed->find("id") != nullptr) {
        parsed->set("id", Json(new_id));
        data = types::to_json_text(*parsed);
      }
    }
    const BuiltStatement readdress{"UPDATE sync_queue SET entity_id = ?, data = ? WHERE id = ?",
                                   {Value(new_id), Value(data), Value(row.id)}};
    DORVANT_TRY(run_step(db, readdress, "re-address parent sync_queue"));
  }
  return {};
}

types::Result<void> patch_child_changes(SQLite::Database& db, std::span<const ChildReference> children,
                                        std::string_view old_id, std::string_view new_id) {
  auto log = logging::logger(kRemapTarget);
  for (const auto& child : children) {
    // Changes are queued under the entity type, which differs from the table for fuelling orders.
    const auto type = entity_type_of_table(child.table);
    // A table without a sync entity type is looked up under its own name.
    const std::string_view queued_as = type ? type->entity_type : child.table;
    // Read afresh for each reference, which matters when a table is listed twice: for a user, the
    // second scan of `orders` sees the data stored by the first, so patching `moved_by_user_id`
    // keeps the new `created_by_user_id`.
    const auto rows =
        DORVANT_TRY(waiting_changes(db, queued_as, std::nullopt, fmt::format("scan sync_queue for {}", child.table)));
    for (const auto& row : rows) {
      auto parsed = types::parse_json(row.data);
      if (!parsed) {
        log->warn("apply_remap: skip unparseable sync_queue.data queue_id={} child_table={} error={}", row.id,
                  child.table, parsed.error().message);
        // One unreadable record does not fail the remap; it stays queued unchanged, whereas a
        // database error in this loop rolls everything back.
        continue;
      }
      const Json* member = parsed->find(child.column);
      // A record may lack the column, hold null or another non-string there, or name a different
      // parent; none of these is rewritten.
      if (member == nullptr || member->as_string() == nullptr || *member->as_string() != old_id) continue;
      parsed->set(child.column, Json(new_id));
      const BuiltStatement patch{"UPDATE sync_queue SET data = ? WHERE id = ?",
                                 {Value(types::to_json_text(*parsed)), Value(row.id)}};
      DORVANT_TRY(
          run_step(db, patch, fmt::format("patch sync_queue id={} ({}.{})", row.id, child.table, child.column)));
      log->debug("remap: pending child FK patched in sync_queue queue_id={} child_table={} column={}", row.id,
                 child.table, child.column);
    }
  }
  return {};
}

// Each moved row stamped changed and queued with the new reference.
types::Result<void> queue_moved_children(SQLite::Database& db, const std::vector<MovedChild>& moved) {
  // Taken once, so all rows moved by one remap carry the same time stamp.
  const std::string now = types::format_row_time(types::SystemClock::instance().now_utc());
  for (const auto& child : moved) {
    // A failure on a single row ends the whole remap, including the rows queued before it.
    auto queued = touch_and_queue_row(db, child.entity_type, child.id, now);
    if (!queued)
      return std::unexpected(
          remap_error(fmt::format("queue {} {}", child.entity_type, child.id), queued.error().text()));
  }
  if (!moved.empty())
    logging::logger(kRemapTarget)->debug("remap: moved child rows queued again rows={}", moved.size());
  return {};
}

}  // namespace

std::optional<std::string_view> synced_table_name(std::string_view entity_type) {
  if (const auto type = find_sync_entity_type(entity_type)) return type->table;
  return std::nullopt;
}

std::span<const ChildReference> child_references(std::string_view entity_type) {
  // No match gives an empty span, so `apply_remap` then skips the child steps but still settles
  // the parent row and its changes.
  for (const auto& parent : kParents)
    if (parent.entity_type == entity_type) return parent.children;
  return {};
}

types::Result<void> apply_remap(SQLite::Database& db, std::string_view entity_type, std::string_view old_id,
                                std::string_view new_id, bool foreign_company, MovedChildren moved_children) {
  // More than a shortcut: with equal ids the later steps would delete the very row, and the links,
  // that are meant to be kept.
  if (old_id == new_id) return {};
  const auto table = synced_table_name(entity_type);
  if (!table)
    return std::unexpected(AppError::General(fmt::format("apply_remap: unknown entity_type '{}'", entity_type)));
  // Inside a caller's transaction this nests, so a successful remap becomes permanent only when
  // the caller commits. Each early return below destroys `scope` unreleased, which rolls back to
  // this point.
  auto scope = Savepoint::begin(db, "apply_remap");
  if (!scope) return std::unexpected(remap_error("begin txn", scope.error().text()));
  const auto children = child_references(entity_type);
  std::vector<MovedChild> moved;
  // For unit u1 merged into u2 with `foreign_company` false: products with `unit_id` u1 get u2,
  // row u1 and its waiting changes are deleted, and waiting product changes naming u1 are patched.
  // With `Leave` the null pointer keeps `moved` empty, so the queuing step does nothing; with
  // `Queue` those products are queued again.
  DORVANT_TRY(
      rewrite_children(db, children, old_id, new_id, moved_children == MovedChildren::Queue ? &moved : nullptr));
  DORVANT_TRY(settle_parent_row(db, *table, old_id, new_id, foreign_company));
  DORVANT_TRY(settle_parent_changes(db, entity_type, old_id, new_id, foreign_company));
  DORVANT_TRY(patch_child_changes(db, children, old_id, new_id));
  // Runs after the rewrite, so the rows it queues already hold the new reference.
  DORVANT_TRY(queue_moved_children(db, moved));
  // `release` closes the savepoint object before it runs its statement, and on a failed COMMIT it
  // rolls back itself.
  if (auto done = scope->release(); !done) return std::unexpected(remap_error("commit txn", done.error().text()));
  // `children` counts the reference columns considered, not the rows changed.
  logging::logger(kRemapTarget)
      ->info("remap applied entity_type={} old_id={} new_id={} children={}", entity_type, old_id, new_id,
             children.size());
  return {};
}

}  // namespace dorvant::sync
