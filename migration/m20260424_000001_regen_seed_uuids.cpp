#include "migration/modules.hpp"
#include <array>
#include <string>
#include <utility>

#include "migration/seed_ids.hpp"
#include "migration/seed_remap.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260424_000001 {

struct SeedEntity {
  const char* entity;
  SeedKind kind;
  std::initializer_list<int> numbers;
};

using Pair = std::pair<const char*, const char*>;

StepResult map_seed_ids(SchemaManager& schema) {
  const SeedEntity entities[] = {
      {"role", SeedKind::Role, {1, 2, 3, 4, 5}},        {"user", SeedKind::User, {1, 2}},
      {"unit", SeedKind::Unit, {1, 2, 3, 4, 5}},        {"camera", SeedKind::Camera, {1}},
      {"mark", SeedKind::Mark, {1, 2, 3, 4, 5}},        {"group", SeedKind::Group, {1, 2, 3}},
      {"product", SeedKind::Product, {1, 2, 3, 4, 10}},
  };
  for (const auto& seed : entities) {
    for (int number : seed.numbers) {
      const auto old_id = seed_id(seed.kind, number);
      auto known = DORVANT_TRY(mapped_seed_id(schema, old_id));
      if (known.has_value()) continue;
      DORVANT_MIGRATION_TRY(record_seed_mapping(schema, old_id, types::uuid_v4(), seed.entity));
    }
  }
  return {};
}

StepResult remap_references(SchemaManager& schema) {
  constexpr std::array<Pair, 6> fixed = {{
      {"user_to_role", "user_id"},
      {"user_to_role", "role_id"},
      {"products", "unit_id"},
      {"products", "group_id"},
      {"groups", "mark_id"},
      {"groups", "parent_id"},
  }};
  for (const auto& [table, column] : fixed) {
    DORVANT_MIGRATION_TRY(remap_seed_column(schema, table, column));
  }
  constexpr std::array<Pair, 19> conditional = {{
      {"orders", "product_id"},
      {"orders", "camera_id"},
      {"shifts", "user_open_id"},
      {"shifts", "user_close_id"},
      {"shifts", "camera_id"},
      {"discounts", "product_id"},
      {"taxes", "product_id"},
      {"tanks", "product_id"},
      {"nozzles", "product_id"},
      {"dispenser_ports", "product_id"},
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
  for (const auto& [table, column] : conditional) {
    DORVANT_MIGRATION_TRY(remap_seed_column_if_present(schema, table, column));
  }
  for (const char* table : {"products", "groups", "marks", "cameras", "units", "users", "roles"}) {
    DORVANT_MIGRATION_TRY(remap_seed_column(schema, table, "id"));
  }
  return {};
}

std::string device_id_from(std::string_view uuid) { return "device-" + std::string(uuid.substr(0, 8)); }

// The device's new uuid, recorded once and read back on a later run.
std::expected<std::string, std::string> new_device_uuid(SchemaManager& schema) {
  auto known = DORVANT_TRY(mapped_seed_id(schema, kSeedDeviceUuid));
  if (known.has_value()) return *known;
  auto uuid = types::uuid_v4();
  DORVANT_MIGRATION_TRY(record_seed_mapping(schema, kSeedDeviceUuid, uuid, "device_uuid"));
  DORVANT_MIGRATION_TRY(record_seed_mapping(schema, kSeedDeviceId, device_id_from(uuid), "device_id", true));
  return uuid;
}

StepResult replace_device_identity(SchemaManager& schema) {
  const auto uuid = DORVANT_TRY(new_device_uuid(schema));
  const auto device_id = device_id_from(uuid);
  // Only a configuration row that still holds the seeded identity takes
  // the new one; a paired device keeps its own.
  const SqlValue config[] = {uuid, device_id, std::string(kSeedDeviceUuid)};
  DORVANT_TRY(schema.execute("UPDATE device_config SET device_uuid = ?, device_id = ? WHERE device_uuid = ?", config));
  for (const char* table : {"roles",    "users",      "user_to_role",    "units",   "cameras",   "marks",     "groups",
                            "products", "clients",    "cards",           "limits",  "contracts", "discounts", "taxes",
                            "tanks",    "dispensers", "dispenser_ports", "nozzles", "orders",    "shifts"}) {
    auto present = DORVANT_TRY(table_has_column(schema, table, "device_id"));
    if (!present) continue;
    const SqlValue values[] = {device_id, std::string(kSeedDeviceId)};
    DORVANT_TRY(schema.execute("UPDATE " + std::string(table) + " SET device_id = ? WHERE device_id = ?", values));
  }
  return {};
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE TABLE IF NOT EXISTS _seed_uuid_migration_v1 (old_id TEXT PRIMARY KEY NOT "
                     "NULL,new_id TEXT NOT NULL,entity TEXT NOT NULL)"));
  DORVANT_MIGRATION_TRY(map_seed_ids(schema));
  DORVANT_MIGRATION_TRY(remap_references(schema));
  return replace_device_identity(schema);
}

}  // namespace m20260424_000001

Migration m20260424_000001_regen_seed_uuids() {
  return {"m20260424_000001_regen_seed_uuids", &m20260424_000001::up, &no_change};
}

}  // namespace dorvant::migration
