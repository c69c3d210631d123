#include "migration/modules.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "migration/schema_builder.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20261229_000002 {

// An empty article is no article, as an empty bar code is no code: two products without one are
// two products. The column kept UNIQUE for every text, the empty one too, so a second product
// without an article (made here, or sent by another till or the server) could not be stored.
// The rule moves into an index over the articles that are set. SQLite cannot drop a column's
// UNIQUE in place: the table is built again with the same columns, every row copied, and its
// indexes and triggers made again as they stood.

constexpr std::string_view kColumns =
    "\"id\", \"name\", \"short_name\", \"product_type\", \"unit_id\", \"bar_code\", \"article\", \"balance\", "
    "\"group_id\", \"device_id\", \"created_at\", \"updated_at\", \"deleted_at\", \"version\", \"image_paths\", "
    "\"merged_into_id\"";

constexpr std::string_view kRebuilt = "products_rebuilt";

constexpr std::string_view kArticleIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS \"idx_products_article\" ON \"products\" (\"article\") WHERE \"article\" <> ''";

// The table as it stands at this point of the list, with or without the column's UNIQUE (the
// bar code's rule is its index's already).
std::string create_table_sql(bool article_unique) {
  return std::string("CREATE TABLE \"") + std::string(kRebuilt) +
         "\" ( \"id\" varchar NOT NULL PRIMARY KEY, \"name\" varchar NOT NULL, \"short_name\" varchar NOT NULL, "
         "\"product_type\" varchar NOT NULL, \"unit_id\" varchar NOT NULL, \"bar_code\" varchar NOT NULL, "
         "\"article\" varchar " +
         (article_unique ? "UNIQUE " : "") +
         "NOT NULL, \"balance\" real NOT NULL, \"group_id\" varchar NOT NULL, \"device_id\" varchar NOT NULL, "
         "\"created_at\" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', \"updated_at\" varchar NOT NULL DEFAULT "
         "'CURRENT_TIMESTAMP', \"deleted_at\" varchar, \"version\" bigint NOT NULL DEFAULT 1, \"image_paths\" text "
         "NULL, \"merged_into_id\" text NULL, FOREIGN KEY (\"unit_id\") REFERENCES \"units\" (\"id\"), FOREIGN KEY "
         "(\"group_id\") REFERENCES \"groups\" (\"id\"), FOREIGN KEY (\"device_id\") REFERENCES \"device_config\" "
         "(\"device_id\") )";
}

std::expected<std::int64_t, std::string> count_rows(SchemaManager& schema, std::string_view table) {
  const auto row = DORVANT_TRY(schema.query_one("SELECT COUNT(*) AS n FROM " + quote_ident(table)));
  const auto n = row ? as_int64(row->find("n")) : std::nullopt;
  if (!n) return std::unexpected("cannot count the rows of " + std::string(table));
  return *n;
}

// Builds `products` again from `create_sql` with every row, index and trigger it had, but the
// article index of this migration (`up` makes it again after).
StepResult rebuild_products(SchemaManager& schema, const std::string& create_sql) {
  const auto objects = DORVANT_TRY(
      schema.query("SELECT \"sql\" FROM sqlite_master WHERE \"tbl_name\" = 'products' AND \"type\" IN ('index', "
                   "'trigger') AND \"sql\" IS NOT NULL AND \"name\" <> 'idx_products_article' ORDER BY \"type\", "
                   "\"name\""));
  std::vector<std::string> remade;
  for (const auto& row : objects) {
    auto sql = as_text(row.find("sql"));
    if (!sql) return std::unexpected(std::string("an index or trigger of products has no text"));
    remade.push_back(std::move(*sql));
  }
  const auto before = DORVANT_TRY(count_rows(schema, "products"));
  DORVANT_MIGRATION_TRY(schema.execute("DROP TABLE IF EXISTS " + quote_ident(kRebuilt)));
  DORVANT_MIGRATION_TRY(schema.execute(create_sql));
  DORVANT_MIGRATION_TRY(schema.execute("INSERT INTO " + quote_ident(kRebuilt) + " (" + std::string(kColumns) +
                                       ") SELECT " + std::string(kColumns) + " FROM \"products\""));
  if (const auto copied = DORVANT_TRY(count_rows(schema, kRebuilt)); copied != before)
    return std::unexpected("products: " + std::to_string(copied) + " of " + std::to_string(before) + " rows copied");
  DORVANT_MIGRATION_TRY(schema.execute("DROP TABLE \"products\""));
  DORVANT_MIGRATION_TRY(schema.execute("ALTER TABLE " + quote_ident(kRebuilt) + " RENAME TO \"products\""));
  for (const auto& sql : remade) DORVANT_MIGRATION_TRY(schema.execute(sql));
  return {};
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(rebuild_products(schema, create_table_sql(false)));
  return schema.execute(kArticleIndex);
}

// Fails while two products share an article, the empty one included.
StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("DROP INDEX IF EXISTS \"idx_products_article\""));
  return rebuild_products(schema, create_table_sql(true));
}

}  // namespace m20261229_000002

Migration m20261229_000002_products_article_unique_when_set() {
  return {"m20261229_000002_products_article_unique_when_set", &m20261229_000002::up, &m20261229_000002::down};
}

}  // namespace dorvant::migration
