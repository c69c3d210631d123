#pragma once
// The link between an order and the nozzle that pours for it, as the till's close of a pour
// breaks it.

#include <string>

namespace dorvant::records {
struct DispenserEntity;
}

namespace dorvant::usecases {

// Empties fueling_order_id of every nozzle of the dispenser with this id that names this order,
// then records the order as the dispenser's closed_order_id (replacing any earlier one).
void detach_order_from_nozzle(records::DispenserEntity& dispenser, const std::string& nozzle_id,
                              const std::string& order_id);

}  // namespace dorvant::usecases
