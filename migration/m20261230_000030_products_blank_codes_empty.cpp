#include "migration/modules.hpp"
#include "migration/pending_push.hpp"

#include <string>

namespace dorvant::migration {

namespace m20261230_000030 {

// A bar code or an article of nothing but white space is no code, as an empty one is. Stored as
// they came, two such products (one of each till) shared a code and were folded into one. The
// blank codes become empty, and the rows changed are queued for the sync engine to push again.
constexpr const char* kBlank = "TRIM({}, ' ' || char(9) || char(10) || char(11) || char(12) || char(13)) = ''";

std::string blank(const std::string& column) {
  std::string out = kBlank;
  out.replace(out.find("{}"), 2, "\"" + column + "\"");
  return "\"" + column + "\" <> '' AND " + out;
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(create_pending_row_push(schema));
  const std::string either = "(" + blank("article") + ") OR (" + blank("bar_code") + ")";
  DORVANT_MIGRATION_TRY(
      schema.execute("INSERT OR IGNORE INTO _pending_row_push (entity_type, entity_id) SELECT 'products', id FROM "
                     "products WHERE " +
                     either));
  DORVANT_MIGRATION_TRY(schema.execute("UPDATE products SET article = '' WHERE " + blank("article")));
  return schema.execute("UPDATE products SET bar_code = '' WHERE " + blank("bar_code"));
}

}  // namespace m20261230_000030

Migration m20261230_000030_products_blank_codes_empty() {
  return {"m20261230_000030_products_blank_codes_empty", &m20261230_000030::up, &no_change};
}

}  // namespace dorvant::migration
