/*
 * Cuts the link between a nozzle and its order on the dispenser record handed in, in memory only.
 */
#include "usecases/orders/order_nozzle_link.hpp"

#include "records/equipment_records.hpp"

namespace dorvant::usecases {

void detach_order_from_nozzle(records::DispenserEntity& dispenser, const std::string& nozzle_id,
                              const std::string& order_id) {
  for (auto& nozzle : dispenser.nozzles) {
    // A nozzle that already names another order keeps its link.
    if (nozzle.id == nozzle_id && nozzle.fueling_order_id == order_id) nozzle.fueling_order_id.reset();
  }
  dispenser.closed_order_id = order_id;
}

}  // namespace dorvant::usecases
