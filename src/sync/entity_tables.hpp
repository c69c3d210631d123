#pragma once
// Internal to the mapper's sources: the dispatch from a table name to its declared entity and
// the named JSON operations of its row. Heavy: include it only in the mapper's .cpp files.

#include <string_view>
#include <type_traits>

#include "entity/json/row_json.hpp"

namespace dorvant::sync::detail {

// The named JSON operations of one table's row.
template <class E>
struct RowJson;

#define DORVANT_SYNC_ROW_JSON(table, row)                                         \
  template <>                                                                     \
  struct RowJson<entity::table::Entity> {                                         \
    static constexpr auto to_json = &entity::json::row##_model_to_json;           \
    static constexpr auto model_from_json = &entity::json::row##_model_from_json; \
    static constexpr auto active_from_json = &entity::json::row##_from_json;      \
  };
DORVANT_ROW_JSON_TABLES(DORVANT_SYNC_ROW_JSON)
#undef DORVANT_SYNC_ROW_JSON

// Calls f(std::type_identity<Entity>) with the declared table of a table name; false when the
// table has no row JSON.
template <class F>
bool with_table(std::string_view table, F&& f) {
#define DORVANT_SYNC_TABLE_CASE(name, row)         \
  if (table == #name) {                            \
    f(std::type_identity<entity::name::Entity>{}); \
    return true;                                   \
  }
  DORVANT_ROW_JSON_TABLES(DORVANT_SYNC_TABLE_CASE)
#undef DORVANT_SYNC_TABLE_CASE
  return false;
}

}  // namespace dorvant::sync::detail
