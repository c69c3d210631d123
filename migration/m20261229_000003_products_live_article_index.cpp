#include "migration/modules.hpp"

#include <string>

namespace dorvant::migration {

namespace m20261229_000003 {

// The products page sorted by article reads the article index in order and skips the deleted
// products; with the deletion mark beside the article in the index, a skipped row (every row
// before the page's offset among them) is tested in the index without reading the table, and
// the page's count of live products is read from the index alone. The index on the article
// alone serves nothing this one does not, and goes.
constexpr const char* kIndex = "idx_products_article_number_deleted_at";
constexpr const char* kReplaced = "idx_products_article_number";

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kIndex +
                                       "\" ON \"products\" (CAST(\"article\" AS INTEGER), \"deleted_at\")"));
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kReplaced + "\""));
  return {};
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kReplaced +
                                       "\" ON \"products\" (CAST(\"article\" AS INTEGER))"));
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kIndex + "\""));
  return {};
}

}  // namespace m20261229_000003

Migration m20261229_000003_products_live_article_index() {
  return {"m20261229_000003_products_live_article_index", &m20261229_000003::up, &m20261229_000003::down};
}

}  // namespace dorvant::migration
