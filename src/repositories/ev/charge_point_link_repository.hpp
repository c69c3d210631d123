#pragma once
// The link of the station's dispensers to the charging service's charge points
// (`dispensers.csms_charge_point_id`), as the removal of a charge point undoes it.
//
//   store.in_transaction([&](SQLite::Database& tx) { return unlink_charge_point(tx, "CP-1", now); });

#include <cstdint>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::repositories {

// Every dispenser row linked to the charge point, soft-deleted ones included, unlinked
// (`csms_charge_point_id` NULL, `updated_at` = now, `version` + 1) and queued for the central
// server; nozzles keep their connector numbers. The number of rows unlinked.
types::Result<std::int64_t> unlink_charge_point(SQLite::Database& tx, std::string_view charge_point_id,
                                                std::string_view now);

}  // namespace dorvant::repositories
