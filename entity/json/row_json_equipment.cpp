// Row JSON operations of the equipment tables.
#include "entity/json/row_json_define.hpp"

namespace dorvant::entity::json {

DORVANT_ROW_JSON_DEFINE(cameras, camera)
DORVANT_ROW_JSON_DEFINE(dispenser_ports, dispenser_port)
DORVANT_ROW_JSON_DEFINE(dispensers, dispenser)
DORVANT_ROW_JSON_DEFINE(nozzles, nozzle)
DORVANT_ROW_JSON_DEFINE(tanks, tank)

}  // namespace dorvant::entity::json
