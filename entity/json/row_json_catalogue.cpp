// Row JSON operations of the catalogue tables.
#include "entity/json/row_json_define.hpp"

namespace dorvant::entity::json {

DORVANT_ROW_JSON_DEFINE(units, unit)
DORVANT_ROW_JSON_DEFINE(groups, group)
DORVANT_ROW_JSON_DEFINE(marks, mark)
DORVANT_ROW_JSON_DEFINE(taxes, tax)
DORVANT_ROW_JSON_DEFINE(prices, price)
DORVANT_ROW_JSON_DEFINE(products, product)
DORVANT_ROW_JSON_DEFINE(discounts, discount)

database::DbError json_db_error(std::string_view message) {
  return database::DbError{database::DbErrorKind::Custom, "Json Error: " + std::string(message)};
}

}  // namespace dorvant::entity::json
