#pragma once
// The dispenser serial ports (`dispenser_ports`) as `DispenserPortEntity` records, and their
// writes. A stored protocol text that is not one of the six names reads as BlueSky. Writes take
// the caller's transaction and queue the row's change record there.
//
//   auto port = find_dispenser_port(conn, id);            // soft-deleted ports are found too
//   store.in_transaction([&](SQLite::Database& tx) { return save_dispenser_port(tx, dto, stamp); });

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

types::AppError err_dispenser_port_not_found();

// The row with this id, live or soft-deleted; "dispenser_port_not_found" when there is none.
types::Result<records::DispenserPortEntity> find_dispenser_port(const database::Conn& conn, std::string_view id);
// Live ports, or every port with `include_deleted`, in the order the database yields them.
types::Result<std::vector<records::DispenserPortEntity>> list_dispenser_ports(const database::DataStore& store,
                                                                              bool include_deleted);
// A new port (no id) or the rewrite of the stored one, live again.
types::Result<records::DispenserPortEntity> save_dispenser_port(SQLite::Database& tx,
                                                                const records::DispenserPortDTO& dto,
                                                                const sync::ChangeStamp& stamp);
// Stamps `deleted_at` alone (version and `updated_at` stay), also on a soft-deleted port; the
// number of rows changed, 0 for an unknown id (then nothing is queued).
types::Result<std::int64_t> soft_delete_dispenser_port(SQLite::Database& tx, std::string_view id, std::string_view now);
types::Result<records::DispenserPortEntity> restore_dispenser_port(SQLite::Database& tx, std::string_view id,
                                                                   std::string_view now);
types::Result<std::int64_t> delete_dispenser_port_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
