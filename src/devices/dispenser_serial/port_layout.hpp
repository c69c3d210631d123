#pragma once
// The port layout of a list of dispensers: which of them the port manager polls and the text
// that names the running layout, so that a reload restarts the ports only when it differs.

#include <string>
#include <vector>

#include "records/equipment_records.hpp"

namespace dorvant::dispenser_serial {

// Whether the port manager polls the dispenser: an id, a nozzle, a port, and not Inactive.
bool polled_dispenser(const records::DispenserEntity& d);
// The layout text: one sorted line per polled dispenser, "port id|name|speed|protocol|id|base|nozzles".
std::string sorted_lines(const std::vector<records::DispenserEntity>& dispensers);

}  // namespace dorvant::dispenser_serial
