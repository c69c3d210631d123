#pragma once
// The named JSON operations of every synchronised table row, one set per table (shown for
// `marks`, whose row is called `mark`):
//   mark_model_to_json      the row's object value (every column, names in byte order)
//   mark_model_from_value   an object by name, an array by position, anything else refused
//   mark_model_from_json    the same entry under the name the sync mapper uses
//   mark_model_from_object  the object reader alone
//   mark_model_from_array   the positional reader alone
//   mark_from_json          the change-tracking form: set exactly where the object has a member
//   marks_into_active_model the change-tracking form with every column unchanged
// The rules are those of entity/json/row_codec.hpp.

#include "entity/cameras.hpp"
#include "entity/cards.hpp"
#include "entity/clients.hpp"
#include "entity/contract_cars.hpp"
#include "entity/contract_products.hpp"
#include "entity/contracts.hpp"
#include "entity/discounts.hpp"
#include "entity/dispenser_ports.hpp"
#include "entity/dispensers.hpp"
#include "entity/fueling_order.hpp"
#include "entity/groups.hpp"
#include "entity/integration_outbox.hpp"
#include "entity/limits.hpp"
#include "entity/marks.hpp"
#include "entity/nozzles.hpp"
#include "entity/order_items.hpp"
#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "entity/prices.hpp"
#include "entity/products.hpp"
#include "entity/shifts.hpp"
#include "entity/tanks.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "entity/users.hpp"
#include "shared/types/json.hpp"

// X(table, row): the 24 synchronised tables and the singular their operations are named after.
// clang-format off
#define DORVANT_ROW_JSON_TABLES(X) \
  X(cameras, camera) \
  X(cards, card) \
  X(clients, client) \
  X(contract_cars, contract_car) \
  X(contract_products, contract_product) \
  X(contracts, contract) \
  X(discounts, discount) \
  X(dispenser_ports, dispenser_port) \
  X(dispensers, dispenser) \
  X(fueling_order, fueling_order) \
  X(groups, group) \
  X(limits, limit) \
  X(marks, mark) \
  X(nozzles, nozzle) \
  X(order_items, order_item) \
  X(orders, order) \
  X(payments, payment) \
  X(prices, price) \
  X(products, product) \
  X(shifts, shift) \
  X(tanks, tank) \
  X(taxes, tax) \
  X(units, unit) \
  X(users, user)
// clang-format on

#define DORVANT_ROW_JSON_DECLARE(table, row)                                                 \
  types::JsonResult<types::Json> row##_model_to_json(const entity::table::Model& model);     \
  types::JsonResult<entity::table::Model> row##_model_from_value(const types::Json& value);  \
  types::JsonResult<entity::table::Model> row##_model_from_json(const types::Json& value);   \
  types::JsonResult<entity::table::Model> row##_model_from_object(const types::Json& value); \
  types::JsonResult<entity::table::Model> row##_model_from_array(const types::Json& value);  \
  database::DbResult<entity::table::ActiveModel> row##_from_json(const types::Json& value);  \
  entity::table::ActiveModel table##_into_active_model(entity::table::Model model);

namespace dorvant::entity::json {

DORVANT_ROW_JSON_TABLES(DORVANT_ROW_JSON_DECLARE)

// The change-tracking form of an outbox row, every column unchanged.
integration_outbox::ActiveModel outbox_into_active_model(integration_outbox::Model model);

}  // namespace dorvant::entity::json
