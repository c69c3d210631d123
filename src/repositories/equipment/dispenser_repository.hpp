#pragma once
// The dispensers (`dispensers`) loaded as `DispenserEntity` records with their port (found also
// when soft-deleted), their live camera and their live nozzles, and their writes. Loading never
// fails on a stored value: an unknown state reads as Active, an unknown type as FuelLiquid, a
// base address outside 0..255 as 1, an unreadable `max_single_volume` as absent; a port or
// camera that cannot be read is left absent while its id stays. The run-time fields start at
// their initial values.
//
//   auto live = load_dispensers(store, false);            // prints its count line
//   store.in_transaction([&](SQLite::Database& tx) { return save_dispenser(tx, dto, stamp); });

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

types::AppError err_dispenser_not_found();

// Live dispensers, or every dispenser with `include_deleted`; either prints its count line.
types::Result<std::vector<records::DispenserEntity>> load_dispensers(const database::DataStore& store,
                                                                     bool include_deleted);
// The live dispensers linked to the charge point.
types::Result<std::vector<records::DispenserEntity>> load_dispensers_for_charge_point(const database::DataStore& store,
                                                                                      std::string_view charge_point_id);
// The dispenser with this id, live or soft-deleted, loaded; "dispenser_not_found" without one.
types::Result<records::DispenserEntity> load_dispenser_by_id(const database::Conn& conn, std::string_view id);

// A new dispenser (no id) or the rewrite of the stored one, live again; loaded as stored.
types::Result<records::DispenserEntity> save_dispenser(SQLite::Database& tx, const records::DispenserDTO& dto,
                                                       const sync::ChangeStamp& stamp);
types::Result<records::DispenserEntity> soft_delete_dispenser(SQLite::Database& tx, std::string_view id,
                                                              std::string_view now);
types::Result<records::DispenserEntity> restore_dispenser(SQLite::Database& tx, std::string_view id,
                                                          std::string_view now);
// Removes the dispenser row alone; its nozzle rows stay.
types::Result<std::int64_t> delete_dispenser_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
