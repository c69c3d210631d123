#pragma once
// The sync entity mapper, sending side: a local row as the data of its change record, by entity
// type and id, and every row of one entity type for the first full upload. Reads only; every
// read goes through the connection given (a pooled one, or the caller's open transaction, whose
// own changes it then sees).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// The row's JSON object (users completed with "roles", discounts with their links and parsed
// "order_types"); none when no row has the id, and always none for "department_product". An
// unknown entity type is logged as a warning and fails with "Unknown entity type: <text>".
[[nodiscard]] types::Result<std::optional<types::Json>> serialize_entity_by_id(SQLite::Database& db,
                                                                               std::string_view entity_type,
                                                                               std::string_view id);

// One row of a full upload: the three values of its change record.
struct SyncRowData {
  std::string entity_id;
  types::Json data;
  std::int64_t version = 0;
};

// Every row of the entity type, soft-deleted ones included, in the database's order; an empty
// list for "department_product".
[[nodiscard]] types::Result<std::vector<SyncRowData>> read_all_rows_of_type(SQLite::Database& db,
                                                                            std::string_view entity_type);

// The rows of every entity type's table, `department_product` included.
[[nodiscard]] types::Result<std::uint64_t> count_local_rows(SQLite::Database& db);

}  // namespace dorvant::sync
