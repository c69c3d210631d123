#pragma once
// Moving a row from one id to another after the central server answered with its own id (a
// pushed row kept under another id, a product merged into another). In one transaction every
// reference to the old id is re-pointed, the till's row is settled and the waiting change
// records are corrected, so that nothing refers to the old id any more:
//
//   DORVANT_TRY(sync::apply_remap(db, "products", merged_id, kept_id, false));
//
// With `foreign_company` the till's row lives on under the new id (unless a row with the new id
// is already there) and its waiting changes are re-addressed, so they are pushed again; without
// it the till's row and its waiting changes are dropped (the server's row arrives by the pull).

#include <optional>
#include <span>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// The table that holds rows of a sync entity type ("fueling_orders" → `fueling_order`), or none.
std::optional<std::string_view> synced_table_name(std::string_view entity_type);

// A column of another table that holds a parent's id.
struct ChildReference {
  std::string_view table;
  std::string_view column;
};

// The child references of a parent entity type, in rewrite order (empty for types without any).
std::span<const ChildReference> child_references(std::string_view entity_type);

// What the remap does with the synchronised rows whose reference it re-points.
enum class MovedChildren {
  // Nothing more: the server moved its copies itself (a product merge it decided).
  Leave,
  // Each is stamped changed and queued again, so the server's copy names the new id too (a
  // remap the push reported: the child may have gone out in the same batch with the old id).
  Queue,
};

// Same ids: success, nothing done. An entity type without a table fails with General
// "apply_remap: unknown entity_type '<type>'" before any transaction. Any later failure rolls
// back everything and fails with Database "apply_remap: <step>: <error>". Waiting changes of
// children are found under their entity type (`fueling_order` rows are queued as
// "fueling_orders"); undecodable change data is skipped with a warning.
[[nodiscard]] types::Result<void> apply_remap(SQLite::Database& db, std::string_view entity_type,
                                              std::string_view old_id, std::string_view new_id, bool foreign_company,
                                              MovedChildren moved = MovedChildren::Leave);

}  // namespace dorvant::sync
