#pragma once
// The station's dispensers as the serial link and the dispenser map read them at start-up and
// on a port reload: every dispenser not deleted, with its port (also when soft-deleted) and its
// nozzles (not deleted), dispensers by name then id, nozzles by address then id.
//
//   auto dispensers = load_station_dispensers(store);   // Result<std::vector<DispenserEntity>>
//
// A stored enum text that is not a known variant fails the read with Database(text).

#include <vector>

#include "domain/records/equipment_records.hpp"
#include "infrastructure/datasources/database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

types::Result<std::vector<records::DispenserEntity>> load_station_dispensers(const database::DataStore& store);

}  // namespace dorvant::repositories
