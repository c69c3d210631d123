#include "migration/modules.hpp"

#include <string>

namespace dorvant::migration {

namespace m20261230_000070 {

// The keys of the product link tables begin with the tax or discount, so nothing found the links
// of one product: every products page read both tables whole to keep its 25 products' links,
// and the group links (keyed by discount first too) to keep its groups' discounts. With each
// table's product or group in an index, a page's links are looked up by its products and groups.
constexpr const char* kTaxIndex = "idx_tax_to_product_product_id";
constexpr const char* kDiscountIndex = "idx_discount_to_product_product_id";
constexpr const char* kGroupIndex = "idx_discount_to_group_group_id";

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kTaxIndex +
                                       "\" ON \"tax_to_product\" (\"product_id\")"));
  DORVANT_MIGRATION_TRY(schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kDiscountIndex +
                                       "\" ON \"discount_to_product\" (\"product_id\")"));
  DORVANT_MIGRATION_TRY(schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kGroupIndex +
                                       "\" ON \"discount_to_group\" (\"group_id\")"));
  return {};
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kGroupIndex + "\""));
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kDiscountIndex + "\""));
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kTaxIndex + "\""));
  return {};
}

}  // namespace m20261230_000070

Migration m20261230_000070_link_table_indexes() {
  return {"m20261230_000070_link_table_indexes", &m20261230_000070::up, &m20261230_000070::down};
}

}  // namespace dorvant::migration
