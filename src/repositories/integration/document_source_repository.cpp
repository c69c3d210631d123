#include "repositories/integration/document_source_repository.hpp"

#include "database/statement.hpp"

namespace dorvant::repositories {

namespace {

using database::Value;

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
  if (!with_deleted) rows.where(database::is_null(column_of<E>(C::deleted_at)));
  rows.order_by(column_of<E>(C::created_at)).order_by(column_of<E>(C::id));
  return fetch_integration_rows<E>(conn, rows);
}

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

types::Result<std::optional<entity::shifts::Model>> find_covering_shift(const database::Conn& conn,
                                                                        std::string_view device_id,
                                                                        types::UtcTime moment) {
  namespace shifts = entity::shifts;
  database::Select rows(shifts::Entity::info);
  rows.where(database::eq(shifts::ref(shifts::Column::device_id), Value(device_id)));
  rows.where(database::is_null(shifts::ref(shifts::Column::deleted_at)));
  rows.where(database::le(shifts::ref(shifts::Column::d_open), Value(moment)));
  rows.where(database::any_of({database::is_null(shifts::ref(shifts::Column::d_close)),
                               database::gt(shifts::ref(shifts::Column::d_close), Value(moment))}));
  rows.order_by(shifts::ref(shifts::Column::d_open), database::Order::Desc).limit(1);
  return from_db(entity::fetch_one<shifts::Entity>(conn, std::move(rows)));
}

types::Result<std::uint64_t> count_shift_number(const database::Conn& conn, std::string_view device_id,
                                                types::UtcTime moment) {
  namespace shifts = entity::shifts;
  database::Select rows(shifts::Entity::info);
  rows.where(database::eq(shifts::ref(shifts::Column::device_id), Value(device_id)));
  rows.where(database::is_null(shifts::ref(shifts::Column::deleted_at)));
  rows.where(database::le(shifts::ref(shifts::Column::d_open), Value(moment)));
  const auto statement = DORVANT_TRY(from_db(rows.build_count()));
  const auto count = DORVANT_TRY(from_db(database::query_integer(conn, statement)));
  return static_cast<std::uint64_t>(count < 0 ? 0 : count);
}

types::Result<std::vector<entity::order_items::Model>> document_item_rows(const database::Conn& conn,
                                                                          std::string_view order_id,
                                                                          bool with_deleted) {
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
  rows.where(database::eq(fo::ref(fo::Column::order_item_id), Value(item_id))).limit(1);
  return from_db(entity::fetch_one<fo::Entity>(conn, std::move(rows)));
}

types::Result<std::optional<entity::order_item_taxes::Model>> item_first_tax_row(const database::Conn& conn,
                                                                                 std::string_view item_id) {
  namespace taxes = entity::order_item_taxes;
  database::Select rows(taxes::Entity::info);
  rows.where(database::eq(taxes::ref(taxes::Column::order_item_id), Value(item_id)));
  rows.order_by(taxes::ref(taxes::Column::id)).limit(1);
  return from_db(entity::fetch_one<taxes::Entity>(conn, std::move(rows)));
}

types::Result<std::vector<entity::orders::Model>> device_orders_moved_between(const database::Conn& conn,
                                                                              std::string_view device_id,
                                                                              types::UtcTime from, types::UtcTime to) {
  namespace orders = entity::orders;
  database::Select rows(orders::Entity::info);
  rows.where(database::eq(orders::ref(orders::Column::device_id), Value(device_id)));
  rows.where(database::is_null(orders::ref(orders::Column::deleted_at)));
  rows.where(database::ge(orders::ref(orders::Column::d_move), Value(from)));
  rows.where(database::lt(orders::ref(orders::Column::d_move), Value(to)));
  return fetch_integration_rows<orders::Entity>(conn, rows);
}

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
  rows.where(database::eq(tanks::ref(tanks::Column::address), Value(address)));
  rows.where(database::eq(tanks::ref(tanks::Column::device_id), Value(device_id)));
  rows.where(database::is_null(tanks::ref(tanks::Column::deleted_at)));
  return fetch_integration_rows<tanks::Entity>(conn, rows);
}

types::Result<std::vector<entity::shifts::Model>> live_shifts_of(const database::Conn& conn,
                                                                 const std::vector<std::string>& device_ids) {
  namespace shifts = entity::shifts;
  std::vector<Value> ids;
  ids.reserve(device_ids.size());
  for (const auto& id : device_ids) ids.emplace_back(id);
  database::Select rows(shifts::Entity::info);
  rows.where(database::is_in(shifts::ref(shifts::Column::device_id), std::move(ids)));
  rows.where(database::is_null(shifts::ref(shifts::Column::deleted_at)));
  rows.order_by(shifts::ref(shifts::Column::d_open));
  return fetch_integration_rows<shifts::Entity>(conn, rows);
}

}  // namespace dorvant::repositories
