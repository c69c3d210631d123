// Row JSON operations of the order, shift and user tables.
#include "entity/json/row_json_define.hpp"

namespace dorvant::entity::json {

DORVANT_ROW_JSON_DEFINE(orders, order)
DORVANT_ROW_JSON_DEFINE(order_items, order_item)
DORVANT_ROW_JSON_DEFINE(fueling_order, fueling_order)
DORVANT_ROW_JSON_DEFINE(payments, payment)
DORVANT_ROW_JSON_DEFINE(shifts, shift)
DORVANT_ROW_JSON_DEFINE(users, user)

integration_outbox::ActiveModel outbox_into_active_model(integration_outbox::Model model) {
  return integration_outbox::ActiveModel::from_model(std::move(model));
}

}  // namespace dorvant::entity::json
