#include "migration/modules.hpp"
#include <array>
#include <string>
#include <utility>

#include "migration/seed_ids.hpp"
#include "migration/seed_remap.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260521_000001 {

using Pair = std::pair<const char*, const char*>;

template <std::size_t N>
StepResult remap_all(SchemaManager& schema, const std::array<Pair, N>& pairs) {
  for (const auto& [table, column] : pairs) {
    DORVANT_MIGRATION_TRY(remap_seed_column_if_present(schema, table, column));
  }
  return {};
}

// Records new ids for the rows of the electricity seed that still exist
// under their fixed ids and have none yet.
StepResult map_ev_seed_ids(SchemaManager& schema) {
  struct EvSeed {
    std::string old_id;
    const char* entity;
    const char* table;
  };
  const EvSeed seeds[] = {
      {seed_id(SeedKind::Unit, 5), "unit", "units"},
      {seed_id(SeedKind::Group, 3), "group", "groups"},
      {seed_id(SeedKind::Product, 10), "product", "products"},
  };
  for (const auto& seed : seeds) {
    const SqlValue id[] = {seed.old_id};
    auto mapped = DORVANT_TRY(schema.query_one("SELECT 1 FROM _seed_uuid_migration_v1 WHERE old_id = ?", id));
    if (mapped.has_value()) continue;
    auto row = DORVANT_TRY(schema.query_one("SELECT 1 FROM " + std::string(seed.table) + " WHERE id = ?", id));
    if (!row.has_value()) continue;
    DORVANT_MIGRATION_TRY(record_seed_mapping(schema, seed.old_id, types::uuid_v4(), seed.entity));
  }
  return {};
}

StepResult up(SchemaManager& schema) {
  auto mapped = DORVANT_TRY(
      schema.query_one("SELECT 1 FROM sqlite_master WHERE type='table' AND name='_seed_uuid_migration_v1'"));
  if (!mapped.has_value()) return {};
  constexpr std::array<Pair, 9> first = {{
      {"prices", "product_id"},
      {"order_items", "product_id"},
      {"limits", "product_id"},
      {"tax_to_product", "product_id"},
      {"discount_to_product", "product_id"},
      {"contract_products", "product_id"},
      {"department_product", "product_id"},
      {"dispensers", "camera_id"},
      {"photos", "camera_id"},
  }};
  DORVANT_MIGRATION_TRY(remap_all(schema, first));
  DORVANT_MIGRATION_TRY(map_ev_seed_ids(schema));
  constexpr std::array<Pair, 16> second = {{
      {"products", "unit_id"},
      {"products", "group_id"},
      {"groups", "parent_id"},
      {"prices", "product_id"},
      {"order_items", "product_id"},
      {"nozzles", "product_id"},
      {"tanks", "product_id"},
      {"dispenser_ports", "product_id"},
      {"discounts", "product_id"},
      {"taxes", "product_id"},
      {"orders", "product_id"},
      {"limits", "product_id"},
      {"tax_to_product", "product_id"},
      {"discount_to_product", "product_id"},
      {"contract_products", "product_id"},
      {"department_product", "product_id"},
  }};
  DORVANT_MIGRATION_TRY(remap_all(schema, second));
  constexpr std::array<Pair, 3> keys = {{{"products", "id"}, {"groups", "id"}, {"units", "id"}}};
  return remap_all(schema, keys);
}

}  // namespace m20260521_000001

Migration m20260521_000001_fix_fk_product_ids() {
  return {"m20260521_000001_fix_fk_product_ids", &m20260521_000001::up, &no_change};
}

}  // namespace dorvant::migration
