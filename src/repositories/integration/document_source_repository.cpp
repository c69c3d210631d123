/*
 * Reads the rows that accounting documents are built from: shifts, orders, their lines and
 * payments, fuelling, taxes and station equipment. Everything here is a query on the caller's
 * connection. Shift queries share one SQL expression that decides which device a shift belongs to,
 * so finding, numbering and listing shifts agree on it. Templates cover the tables that have the
 * same columns, and functions named for one table wrap them.
 */
#include "repositories/integration/document_source_repository.hpp"

#include "database/statement.hpp"

namespace dorvant::repositories {

namespace {

using database::Value;

// The device a shift row belongs to, as an SQL expression over `shifts s`: for a shift this till
// opened whose row names another device (the opening user's device id, which a user shared through
// the central server has from one till), this till's own device; else the row's device id.
constexpr std::string_view kShiftDevice =
    "(CASE WHEN EXISTS (SELECT 1 FROM till_opened_shifts t WHERE t.shift_id = s.id) AND s.device_id NOT IN (SELECT "
    "c.device_uuid FROM device_config c UNION SELECT c.device_id FROM device_config c WHERE c.device_id IS NOT NULL) "
    "THEN (SELECT COALESCE(c.device_id, c.device_uuid) FROM device_config c WHERE c.id = 'singleton') ELSE "
    "s.device_id END)";

// Lets the templates below name a column without the table's own `ref`. It relies on the enum
// value of a column being its position in `E::info`.
template <class E>
database::ColumnRef column_of(typename E::Column c) {
  return database::ColumnRef(E::info, static_cast<std::size_t>(c));
}

template <class E>
types::Result<std::vector<typename E::Model>> fetch_integration_rows(const database::Conn& conn,
                                                                     const database::Select& select) {
  return from_db(entity::fetch_all<E>(conn, select));
}

// The rows of an order in a table with `order_id`, `created_at`, `id` and `deleted_at`.
template <class E>
types::Result<std::vector<typename E::Model>> order_child_rows(const database::Conn& conn, std::string_view order_id,
                                                               bool with_deleted) {
  using C = typename E::Column;
  database::Select rows(E::info);
  rows.where(database::eq(column_of<E>(C::order_id), Value(order_id)));
  // Without this filter, rows stamped as deleted come back among the live ones.
  if (!with_deleted) rows.where(database::is_null(column_of<E>(C::deleted_at)));
  // `id` breaks ties between rows created at the same moment, so repeated reads give the same
  // order.
  rows.order_by(column_of<E>(C::created_at)).order_by(column_of<E>(C::id));
  return fetch_integration_rows<E>(conn, rows);
}

// No order is requested, so callers must not rely on the sequence of the rows.
template <class E>
types::Result<std::vector<typename E::Model>> live_rows_of_device(const database::Conn& conn,
                                                                  std::string_view device_id) {
  using C = typename E::Column;
  database::Select rows(E::info);
  rows.where(database::eq(column_of<E>(C::device_id), Value(device_id)));
  rows.where(database::is_null(column_of<E>(C::deleted_at)));
  return fetch_integration_rows<E>(conn, rows);
}

}  // namespace

types::Result<std::optional<entity::shifts::Model>> find_integration_shift(const database::Conn& conn,
                                                                           std::string_view id) {
  auto shift = DORVANT_TRY(find_integration_row<entity::shifts::Entity>(conn, id));
  // Ends early for an unknown id; below, `shift` is dereferenced.
  if (!shift) return shift;
  const database::BuiltStatement device{"SELECT " + std::string(kShiftDevice) + " FROM shifts s WHERE s.id = ?1",
                                        {Value(id)}};
  const auto devices = DORVANT_TRY(from_db(database::query_texts(conn, device)));
  // Replaces the device in the returned copy, not in the table. If the second query yields
  // nothing, the row's own device id stays.
  if (!devices.empty()) shift->device_id = devices.front();
  return shift;
}

types::Result<std::optional<entity::shifts::Model>> find_covering_shift(const database::Conn& conn,
                                                                        std::string_view device_id,
                                                                        types::UtcTime moment) {
  // A shift open from 08:00 to 20:00 covers 08:00 but not 20:00, so a shift opened at 20:00 takes
  // that moment. A shift without a close time covers everything from its opening on. Where several
  // match, the latest opened wins. `?2` appears twice but is bound once.
  const database::BuiltStatement covering{"SELECT s.id FROM shifts s WHERE " + std::string(kShiftDevice) +
                                              " = ?1 AND s.deleted_at IS NULL AND s.d_open <= ?2 AND (s.d_close IS "
                                              "NULL OR s.d_close > ?2) ORDER BY s.d_open DESC LIMIT 1",
                                          {Value(device_id), Value(moment)}};
  const auto ids = DORVANT_TRY(from_db(database::query_texts(conn, covering)));
  if (ids.empty()) return std::optional<entity::shifts::Model>();
  // Loads the row by id without the device replacement that `find_integration_shift` makes, so its
  // `device_id` may differ from the one asked for.
  return find_integration_row<entity::shifts::Entity>(conn, ids.front());
}

// The number is a rank by opening time. If a device opened shifts on days 1, 2 and 3, the opening
// moment of the second gives 2, since `<=` counts that shift itself. Deleted shifts are left out,
// so deleting an earlier one lowers the numbers after it.
types::Result<std::uint64_t> count_shift_number(const database::Conn& conn, std::string_view device_id,
                                                types::UtcTime moment) {
  const database::BuiltStatement count{"SELECT COUNT(*) FROM shifts s WHERE " + std::string(kShiftDevice) +
                                           " = ?1 AND s.deleted_at IS NULL AND s.d_open <= ?2",
                                       {Value(device_id), Value(moment)}};
  const auto number = DORVANT_TRY(from_db(database::query_integer(conn, count)));
  // Clamped before the cast, which would turn a negative count into a huge unsigned one.
  return static_cast<std::uint64_t>(number < 0 ? 0 : number);
}

types::Result<std::vector<entity::order_items::Model>> document_item_rows(const database::Conn& conn,
                                                                          std::string_view order_id,
                                                                          bool with_deleted) {
  // Lines come oldest first, through the same template as the payments, so a change to its order
  // or filter affects both.
  return order_child_rows<entity::order_items::Entity>(conn, order_id, with_deleted);
}

types::Result<std::vector<entity::payments::Model>> document_payment_rows(const database::Conn& conn,
                                                                          std::string_view order_id,
                                                                          bool with_deleted) {
  return order_child_rows<entity::payments::Entity>(conn, order_id, with_deleted);
}

types::Result<std::optional<entity::fueling_order::Model>> item_fueling_row(const database::Conn& conn,
                                                                            std::string_view item_id) {
  namespace fo = entity::fueling_order;
  database::Select rows(fo::Entity::info);
  // `deleted_at` is not tested, so a row stamped by `mark_fueling_orders_deleted` is still found.
  rows.where(database::eq(fo::ref(fo::Column::order_item_id), Value(item_id))).limit(1);
  return from_db(entity::fetch_one<fo::Entity>(conn, std::move(rows)));
}

types::Result<std::optional<entity::order_item_taxes::Model>> item_first_tax_row(const database::Conn& conn,
                                                                                 std::string_view item_id) {
  namespace taxes = entity::order_item_taxes;
  database::Select rows(taxes::Entity::info);
  rows.where(database::eq(taxes::ref(taxes::Column::order_item_id), Value(item_id)));
  // "First" means the lowest id; the order makes the choice repeatable when a line has several
  // taxes.
  rows.order_by(taxes::ref(taxes::Column::id)).limit(1);
  return from_db(entity::fetch_one<taxes::Entity>(conn, std::move(rows)));
}

// Matches the device id stored on the order itself; the shift device expression plays no part
// here.
types::Result<std::vector<entity::orders::Model>> device_orders_moved_between(const database::Conn& conn,
                                                                              std::string_view device_id,
                                                                              types::UtcTime from, types::UtcTime to) {
  namespace orders = entity::orders;
  database::Select rows(orders::Entity::info);
  rows.where(database::eq(orders::ref(orders::Column::device_id), Value(device_id)));
  rows.where(database::is_null(orders::ref(orders::Column::deleted_at)));
  // An order without `d_move` drops out here, because a comparison with NULL is not true in SQL.
  // The range includes `from` and excludes `to`, so adjoining ranges do not return the same order
  // twice.
  rows.where(database::ge(orders::ref(orders::Column::d_move), Value(from)));
  rows.where(database::lt(orders::ref(orders::Column::d_move), Value(to)));
  return fetch_integration_rows<orders::Entity>(conn, rows);
}

// Unlike `device_orders_moved_between`, this covers all devices, includes deleted orders and sorts
// by `d_move`. A caller that wants live orders must check `deleted_at` itself.
types::Result<std::vector<entity::orders::Model>> orders_moved_between(const database::Conn& conn, types::UtcTime from,
                                                                       types::UtcTime to) {
  namespace orders = entity::orders;
  database::Select rows(orders::Entity::info);
  rows.where(database::is_not_null(orders::ref(orders::Column::d_move)));
  rows.where(database::ge(orders::ref(orders::Column::d_move), Value(from)));
  rows.where(database::lt(orders::ref(orders::Column::d_move), Value(to)));
  rows.order_by(orders::ref(orders::Column::d_move));
  return fetch_integration_rows<orders::Entity>(conn, rows);
}

types::Result<std::vector<entity::nozzles::Model>> device_nozzle_rows(const database::Conn& conn,
                                                                      std::string_view device_id) {
  // Deleted nozzles are left out by the shared template, as are deleted dispensers in the next
  // function.
  return live_rows_of_device<entity::nozzles::Entity>(conn, device_id);
}

types::Result<std::vector<entity::dispensers::Model>> device_dispenser_rows(const database::Conn& conn,
                                                                            std::string_view device_id) {
  return live_rows_of_device<entity::dispensers::Entity>(conn, device_id);
}

types::Result<std::vector<entity::tanks::Model>> device_tanks_at(const database::Conn& conn, std::string_view device_id,
                                                                 std::uint8_t address) {
  namespace tanks = entity::tanks;
  database::Select rows(tanks::Entity::info);
  // The address is matched together with the device, so an equal address on another device does
  // not match. The result is a list, as the query does not assume a single tank per address.
  rows.where(database::eq(tanks::ref(tanks::Column::address), Value(address)));
  rows.where(database::eq(tanks::ref(tanks::Column::device_id), Value(device_id)));
  rows.where(database::is_null(tanks::ref(tanks::Column::deleted_at)));
  return fetch_integration_rows<tanks::Entity>(conn, rows);
}

types::Result<std::vector<entity::shifts::Model>> live_shifts_of(const database::Conn& conn,
                                                                 const std::vector<std::string>& device_ids) {
  // No devices means no shifts, so the query is skipped and no empty IN list is built.
  if (device_ids.empty()) return std::vector<entity::shifts::Model>();
  database::BuiltStatement ids{
      "SELECT s.id FROM shifts s WHERE s.deleted_at IS NULL AND " + std::string(kShiftDevice) + " IN (", {}};
  // Placeholders and binds grow in the same pass and so stay in step: three ids give "?, ?, ?"
  // with three binds. The device expression has no placeholders of its own, so the first bind is
  // the first id.
  for (std::size_t i = 0; i < device_ids.size(); ++i) {
    ids.sql += i == 0 ? "?" : ", ?";
    ids.binds.emplace_back(device_ids[i]);
  }
  ids.sql += ") ORDER BY s.d_open";
  const auto found = DORVANT_TRY(from_db(database::query_texts(conn, ids)));
  std::vector<entity::shifts::Model> out;
  out.reserve(found.size());
  // Rows are loaded one by one in the order of the id query, which keeps them sorted by opening
  // time at the cost of a query per shift. An id whose row is no longer found is skipped, while a
  // failed query ends the whole call.
  for (const auto& id : found)
    if (auto shift = DORVANT_TRY(find_integration_row<entity::shifts::Entity>(conn, id)))
      out.push_back(std::move(*shift));
  return out;
}

}  // namespace dorvant::repositories
