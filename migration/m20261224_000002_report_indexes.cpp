#include "migration/modules.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace dorvant::migration {

namespace m20261224_000002 {

// The reports over long periods. The documents pages follow one another by (creation date, id);
// the live moved orders by their effective date (received, else moved) give a period's count
// from the index alone; and by order type and effective date, with the id, a period's lines are
// reached per type without reading the orders.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kIndexes{{
    {"idx_orders_created_id", "\"orders\" (\"d_created\", \"id\")"},
    {"idx_orders_moved_effective_date",
     "\"orders\" (COALESCE(d_received, d_move)) WHERE deleted_at IS NULL AND d_move IS NOT NULL"},
    {"idx_orders_moved_type_effective_date",
     "\"orders\" (\"order_type\", COALESCE(d_received, d_move), \"id\") WHERE deleted_at IS NULL AND d_move IS NOT "
     "NULL"},
}};

StepResult up(SchemaManager& schema) {
  for (const auto& [name, target] : kIndexes) {
    DORVANT_MIGRATION_TRY(
        schema.execute("CREATE INDEX IF NOT EXISTS \"" + std::string(name) + "\" ON " + std::string(target)));
  }
  return {};
}

StepResult down(SchemaManager& schema) {
  for (const auto& [name, target] : kIndexes)
    DORVANT_MIGRATION_TRY(schema.execute("DROP INDEX IF EXISTS \"" + std::string(name) + "\""));
  return {};
}

}  // namespace m20261224_000002

Migration m20261224_000002_report_indexes() {
  return {"m20261224_000002_report_indexes", &m20261224_000002::up, &m20261224_000002::down};
}

}  // namespace dorvant::migration
