#pragma once
// The rows the accounting documents and shift events are built from, read one statement at a
// time on the caller's connection. Rows reached by their key are found whatever their
// `deleted_at`; the listing queries say their own filters.
//
//   auto order = DORVANT_TRY(find_integration_row<entity::orders::Entity>(conn, order_id));
//   auto items = DORVANT_TRY(document_item_rows(conn, order_id, /*with_deleted=*/false));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/statement_exec.hpp"
#include "entity/cards.hpp"
#include "entity/clients.hpp"
#include "entity/contract_cars.hpp"
#include "entity/contracts.hpp"
#include "entity/crud.hpp"
#include "entity/dispensers.hpp"
#include "entity/fueling_order.hpp"
#include "entity/nozzles.hpp"
#include "entity/order_item_taxes.hpp"
#include "entity/order_items.hpp"
#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "entity/products.hpp"
#include "entity/shifts.hpp"
#include "entity/tanks.hpp"
#include "entity/units.hpp"
#include "entity/users.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

// The row of table E whose one-column key is `id`, whatever its `deleted_at`.
template <class E>
[[nodiscard]] types::Result<std::optional<typename E::Model>> find_integration_row(const database::Conn& conn,
                                                                                   std::string_view id) {
  return from_db(entity::find_by_key<E>(conn, {database::Value(id)}));
}

// The shift row as the integration sees it: its `device_id` the device the shift belongs to. For a
// shift this till opened whose row names a device other than this till's, that is this till's own
// device (its stamping id); else the row's `device_id`. A shift's row carries the opening user's
// device id, and a user shared through the central server carries one till's, so the row alone
// does not name the till whose orders, pumps and tanks the shift covers. Every "of the device"
// below means this.
[[nodiscard]] types::Result<std::optional<entity::shifts::Model>> find_integration_shift(const database::Conn& conn,
                                                                                         std::string_view id);

// The latest-opened live shift of the device opened at or before `moment` and not closed by then.
[[nodiscard]] types::Result<std::optional<entity::shifts::Model>> find_covering_shift(const database::Conn& conn,
                                                                                      std::string_view device_id,
                                                                                      types::UtcTime moment);
// How many live shifts of the device were opened at or before `moment`.
[[nodiscard]] types::Result<std::uint64_t> count_shift_number(const database::Conn& conn, std::string_view device_id,
                                                              types::UtcTime moment);

// An order's items (live only unless `with_deleted`), by `created_at`, then `id`.
[[nodiscard]] types::Result<std::vector<entity::order_items::Model>> document_item_rows(const database::Conn& conn,
                                                                                        std::string_view order_id,
                                                                                        bool with_deleted);
// An order's payments (live only unless `with_deleted`), by `created_at`, then `id`.
[[nodiscard]] types::Result<std::vector<entity::payments::Model>> document_payment_rows(const database::Conn& conn,
                                                                                        std::string_view order_id,
                                                                                        bool with_deleted);
// The first fuelling order of an item (no order asked for).
[[nodiscard]] types::Result<std::optional<entity::fueling_order::Model>> item_fueling_row(const database::Conn& conn,
                                                                                          std::string_view item_id);
// The first tax row of an item by id.
[[nodiscard]] types::Result<std::optional<entity::order_item_taxes::Model>> item_first_tax_row(
    const database::Conn& conn, std::string_view item_id);

// Live orders of the device moved in [from, to).
[[nodiscard]] types::Result<std::vector<entity::orders::Model>> device_orders_moved_between(const database::Conn& conn,
                                                                                            std::string_view device_id,
                                                                                            types::UtcTime from,
                                                                                            types::UtcTime to);
// Every order (deleted ones too) moved in [from, to), by `d_move`.
[[nodiscard]] types::Result<std::vector<entity::orders::Model>> orders_moved_between(const database::Conn& conn,
                                                                                     types::UtcTime from,
                                                                                     types::UtcTime to);

// Live nozzles and dispensers of a device.
[[nodiscard]] types::Result<std::vector<entity::nozzles::Model>> device_nozzle_rows(const database::Conn& conn,
                                                                                    std::string_view device_id);
[[nodiscard]] types::Result<std::vector<entity::dispensers::Model>> device_dispenser_rows(const database::Conn& conn,
                                                                                          std::string_view device_id);
// Live tanks of a device at an address.
[[nodiscard]] types::Result<std::vector<entity::tanks::Model>> device_tanks_at(const database::Conn& conn,
                                                                               std::string_view device_id,
                                                                               std::uint8_t address);

// Live shifts of any of the devices, by `d_open`.
[[nodiscard]] types::Result<std::vector<entity::shifts::Model>> live_shifts_of(
    const database::Conn& conn, const std::vector<std::string>& device_ids);

}  // namespace dorvant::repositories
