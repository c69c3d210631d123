#include "migration/modules.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "migration/schema_builder.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20261221_000001 {

// The catalogue's stamp: one row whose number every statement that changes what a product's
// record is made of replaces with a new random one, through triggers, whoever writes. A reader
// that reads the number it loaded records under may use them again; a rolled-back change takes
// its number back with it. The product's balance is no part of it: a sale changes it without a
// new number, and the records' readers read it fresh.
constexpr std::string_view kStampTable = "catalogue_stamp";

// The tables a product's record is read from besides its own row.
constexpr std::array<std::string_view, 8> kRelationTables{
    "prices", "tax_to_product", "taxes", "discount_to_product", "discounts", "groups", "discount_to_group", "units"};

constexpr std::string_view kNewStamp =
    "INSERT INTO \"catalogue_stamp\" (\"id\", \"stamp\") VALUES (1, random()) "
    "ON CONFLICT (\"id\") DO UPDATE SET \"stamp\" = \"excluded\".\"stamp\"";

std::string trigger_name(std::string_view event, std::string_view table) {
  return "catalogue_stamp_after_" + std::string(event) + "_on_" + std::string(table);
}

// `event` is INSERT, DELETE, UPDATE or "UPDATE OF <columns>".
StepResult create_trigger(SchemaManager& schema, std::string_view name, std::string_view event,
                          std::string_view table) {
  return schema.execute("CREATE TRIGGER IF NOT EXISTS " + quote_ident(name) + " AFTER " + std::string(event) + " ON " +
                        quote_ident(table) + " BEGIN " + std::string(kNewStamp) + "; END");
}

StepResult create_triggers(SchemaManager& schema, std::string_view table, std::string_view update_event) {
  DORVANT_MIGRATION_TRY(create_trigger(schema, trigger_name("insert", table), "INSERT", table));
  DORVANT_MIGRATION_TRY(create_trigger(schema, trigger_name("delete", table), "DELETE", table));
  return create_trigger(schema, trigger_name("update", table), update_event, table);
}

// The products' triggers: their update one is "UPDATE OF" every column but the balance, as the
// table stands.
StepResult create_products_triggers(SchemaManager& schema) {
  const auto rows = DORVANT_TRY(schema.query("SELECT \"name\" FROM pragma_table_info('products') ORDER BY \"cid\""));
  std::string columns;
  for (const auto& row : rows) {
    const auto name = as_text(row.find("name"));
    if (!name || *name == "balance") continue;
    columns += (columns.empty() ? "" : ", ") + quote_ident(*name);
  }
  if (columns.empty()) return std::unexpected(std::string("products has no columns"));
  return create_triggers(schema, "products", "UPDATE OF " + columns);
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE TABLE IF NOT EXISTS \"catalogue_stamp\" (\"id\" INTEGER PRIMARY KEY CHECK (\"id\" = 1), "
                     "\"stamp\" INTEGER NOT NULL)"));
  DORVANT_MIGRATION_TRY(schema.execute(kNewStamp));
  for (const auto table : kRelationTables) DORVANT_MIGRATION_TRY(create_triggers(schema, table, "UPDATE"));
  return create_products_triggers(schema);
}

StepResult down(SchemaManager& schema) {
  std::array<std::string_view, kRelationTables.size() + 1> tables{};
  std::copy(kRelationTables.begin(), kRelationTables.end(), tables.begin());
  tables.back() = "products";
  for (const auto table : tables) {
    for (const auto event : {"insert", "delete", "update"})
      DORVANT_MIGRATION_TRY(schema.execute("DROP TRIGGER IF EXISTS " + quote_ident(trigger_name(event, table))));
  }
  return schema.execute("DROP TABLE IF EXISTS " + quote_ident(kStampTable));
}

}  // namespace m20261221_000001

Migration m20261221_000001_catalogue_stamp() {
  return {"m20261221_000001_catalogue_stamp", &m20261221_000001::up, &m20261221_000001::down};
}

}  // namespace dorvant::migration
