#pragma once
// The nozzles (`nozzles`) as `NozzleEntity` records with their tanks, and their writes. A nozzle
// whose tank cannot be read (missing, soft-deleted) still loads, with `tank` absent and its
// `tank_id` as stored. Writes take the caller's transaction and queue the change record there.
//
//   auto live = list_nozzles(conn, dispenser_id);         // the dispenser's live nozzles, by address
//   store.in_transaction([&](SQLite::Database& tx) { return save_nozzle(tx, dto, 3, stamp); });

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

types::AppError err_nozzle_not_found();

types::Result<std::vector<records::NozzleEntity>> list_nozzles(const database::Conn& conn,
                                                               std::string_view dispenser_id);
// The nozzle row of `id`, soft-deleted or not; none when no row has it.
types::Result<std::optional<records::NozzleEntity>> find_nozzle(const database::Conn& conn, std::string_view id);
// Every nozzle row, soft-deleted ones included.
types::Result<std::vector<records::NozzleEntity>> list_all_nozzles(const database::DataStore& store);
// Writes the nozzle at the settled `address`. A new nozzle takes over a soft-deleted nozzle of
// the same dispenser at that address (its id and `created_at`) instead of adding a row; a given
// id must name a stored row.
types::Result<records::NozzleEntity> save_nozzle(SQLite::Database& tx, const records::NozzleDTO& dto,
                                                 std::uint8_t address, const sync::ChangeStamp& stamp);
types::Result<records::NozzleEntity> soft_delete_nozzle(SQLite::Database& tx, std::string_view id,
                                                        std::string_view now);
// The live index over dispenser and address refuses a restoration onto a taken address.
types::Result<records::NozzleEntity> restore_nozzle(SQLite::Database& tx, std::string_view id, std::string_view now);
types::Result<std::int64_t> delete_nozzle_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
