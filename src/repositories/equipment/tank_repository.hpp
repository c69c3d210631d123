#pragma once
// The tanks (`tanks`) as `TankEntity` records with their live product (prices as of now), and
// their writes. Reading never fails on a stored value: an unknown protocol text, a server port
// outside 0..65535 or a negative speed read as absent, and a product that cannot be read (missing,
// soft-deleted) leaves `product` empty with `product_id` as stored. Writes take the caller's transaction and queue the
// row's change record there.
//
//   auto tank = find_tank(conn, id);                      // live tanks only

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

types::AppError err_tank_not_found();

// The live tank with this id; "tank_not_found" when there is none.
types::Result<records::TankEntity> find_tank(const database::Conn& conn, std::string_view id);
types::Result<std::vector<records::TankEntity>> list_tanks(const database::DataStore& store, bool include_deleted);
// A speed above the column's range is refused ("validation_error.port_speed_out_of_range").
types::Result<records::TankEntity> save_tank(SQLite::Database& tx, const records::TankDTO& dto,
                                             const sync::ChangeStamp& stamp);
types::Result<records::TankEntity> soft_delete_tank(SQLite::Database& tx, std::string_view id, std::string_view now);
types::Result<records::TankEntity> restore_tank(SQLite::Database& tx, std::string_view id, std::string_view now);
types::Result<std::int64_t> delete_tank_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
