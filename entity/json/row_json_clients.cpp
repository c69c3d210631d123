// Row JSON operations of the client, card and contract tables.
#include "entity/json/row_json_define.hpp"

namespace dorvant::entity::json {

DORVANT_ROW_JSON_DEFINE(clients, client)
DORVANT_ROW_JSON_DEFINE(cards, card)
DORVANT_ROW_JSON_DEFINE(limits, limit)
DORVANT_ROW_JSON_DEFINE(contracts, contract)
DORVANT_ROW_JSON_DEFINE(contract_cars, contract_car)
DORVANT_ROW_JSON_DEFINE(contract_products, contract_product)

}  // namespace dorvant::entity::json
