#include "migration/modules.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace dorvant::migration {

namespace m20261219_000001 {

// The keys the paged lists of the big tables sort by and that had no index: with one, a page is
// read in order and stops at its last row instead of sorting the whole table. The products page
// sorts articles as numbers, so that index is on the same expression.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kIndexes{{
    {"idx_products_article_number", "\"products\" (CAST(\"article\" AS INTEGER))"},
    {"idx_products_product_type", "\"products\" (\"product_type\")"},
    {"idx_products_balance", "\"products\" (\"balance\")"},
    {"idx_orders_summ", "\"orders\" (\"summ\")"},
    {"idx_orders_tax", "\"orders\" (\"tax\")"},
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

}  // namespace m20261219_000001

Migration m20261219_000001_paged_list_indexes() {
  return {"m20261219_000001_paged_list_indexes", &m20261219_000001::up, &m20261219_000001::down};
}

}  // namespace dorvant::migration
