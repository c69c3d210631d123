#include "migration/modules.hpp"
#include <string>
#include <vector>

#include "migration/seed_credentials.hpp"
#include "migration/seed_rows.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20250125_091920 {

constexpr const char* kDevelopmentServerUrl = "http://127.0.0.1:8080";

StepResult insert_device_config(SchemaManager& schema) {
  return insert_rows(schema, "device_config",
                     {"id", "device_uuid", "device_id", "device_name", "server_url", "company_name", "company_tax_code",
                      "company_address", "station_name", "shop_name", "is_registered"},
                     {{"singleton", std::string(kSeedDeviceUuid), std::string(kSeedDeviceId), "Development Device",
                       kDevelopmentServerUrl, "Korvane Company", "123456789", "Tashkent, Uzbekistan", "Main Station",
                       "Shop #1", false}});
}

StepResult insert_people(SchemaManager& schema, const SeedPasswordHashes& hashes) {
  const std::string device(kSeedDeviceId);
  std::vector<std::vector<SqlValue>> roles;
  const char* role_names[] = {"Administrator", "Manager", "Seller", "Operator", "Remote"};
  for (int n = 1; n <= 5; ++n) {
    roles.push_back({seed_id(SeedKind::Role, n), role_names[n - 1], device});
  }
  DORVANT_MIGRATION_TRY(insert_rows(schema, "roles", {"id", "name", "device_id"}, roles));
  const auto admin = seed_id(SeedKind::User, 1);
  const auto operator_user = seed_id(SeedKind::User, 2);
  DORVANT_MIGRATION_TRY(
      insert_rows(schema, "users", {"id", "full_name", "username", "password", "phone_number", "device_id"},
                  {{admin, "Administrator", "admin", hashes.admin, "+998000000000", device},
                   {operator_user, "Operator", "operator", hashes.operator_user, "+998000000000", device}}));
  return insert_rows(schema, "user_to_role", {"user_id", "role_id"},
                     {{admin, seed_id(SeedKind::Role, 1)},
                      {admin, seed_id(SeedKind::Role, 3)},
                      {operator_user, seed_id(SeedKind::Role, 3)},
                      {operator_user, seed_id(SeedKind::Role, 4)}});
}

StepResult insert_catalogue(SchemaManager& schema) {
  const std::string device(kSeedDeviceId);
  DORVANT_MIGRATION_TRY(insert_rows(schema, "units", {"id", "name", "short_name", "device_id"},
                                    {{seed_id(SeedKind::Unit, 1), "Килограм", "кг", device},
                                     {seed_id(SeedKind::Unit, 2), "Литр", "л", device},
                                     {seed_id(SeedKind::Unit, 3), "Сум", "с", device},
                                     {seed_id(SeedKind::Unit, 4), "Штук", "шт", device}}));
  DORVANT_MIGRATION_TRY(insert_rows(schema, "cameras", {"id", "camera_type", "name", "address", "device_id"},
                                    {{seed_id(SeedKind::Camera, 1), "Local", "Camera #1", "127.0.0.1", device}}));
  std::vector<std::vector<SqlValue>> marks;
  const char* mark_names[] = {"Топливо", "Табачные изделия", "Обувь", "Одежда", "Медикаменты"};
  for (int n = 1; n <= 5; ++n) marks.push_back({seed_id(SeedKind::Mark, n), mark_names[n - 1], device});
  DORVANT_MIGRATION_TRY(insert_rows(schema, "marks", {"id", "name", "device_id"}, marks));
  DORVANT_MIGRATION_TRY(insert_rows(schema, "groups", {"id", "group_type", "name", "device_id"},
                                    {{seed_id(SeedKind::Group, 1), "No", "Магазин", device}}));
  DORVANT_MIGRATION_TRY(insert_rows(schema, "groups", {"id", "group_type", "mark_id", "name", "parent_id", "device_id"},
                                    {{seed_id(SeedKind::Group, 2), "Product", seed_id(SeedKind::Mark, 1),
                                      "Жидкое топливо", seed_id(SeedKind::Group, 1), device}}));
  std::vector<std::vector<SqlValue>> products;
  const char* grades[] = {"АИ92", "АИ95", "АИ98", "АИ100"};
  for (int n = 1; n <= 4; ++n) {
    const std::string code = std::to_string(n);
    products.push_back({seed_id(SeedKind::Product, n), "Бензин " + std::string(grades[n - 1]), grades[n - 1],
                        "FuelLiquid", seed_id(SeedKind::Unit, 2), code, code, 0.0, seed_id(SeedKind::Group, 2),
                        device});
  }
  return insert_rows(schema, "products",
                     {"id", "name", "short_name", "product_type", "unit_id", "bar_code", "article", "balance",
                      "group_id", "device_id"},
                     products);
}

StepResult up(SchemaManager& schema) {
  auto hashes = DORVANT_TRY(seed_password_hashes(schema));
  DORVANT_MIGRATION_TRY(insert_device_config(schema));
  DORVANT_MIGRATION_TRY(insert_people(schema, hashes));
  return insert_catalogue(schema);
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(delete_rows(schema, "products", "id", seed_ids(SeedKind::Product, 1, 4)));
  DORVANT_MIGRATION_TRY(
      delete_rows(schema, "groups", "id", {seed_id(SeedKind::Group, 2), seed_id(SeedKind::Group, 1)}));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "marks", "id", seed_ids(SeedKind::Mark, 1, 5)));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "cameras", "id", {seed_id(SeedKind::Camera, 1)}));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "units", "id", seed_ids(SeedKind::Unit, 1, 4)));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "user_to_role", "user_id", seed_ids(SeedKind::User, 1, 2)));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "users", "id", seed_ids(SeedKind::User, 1, 2)));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "roles", "id", seed_ids(SeedKind::Role, 1, 5)));
  return delete_rows(schema, "device_config", "id", {"singleton"});
}

}  // namespace m20250125_091920

Migration m20250125_091920_seed() { return {"m20250125_091920_seed", &m20250125_091920::up, &m20250125_091920::down}; }

}  // namespace dorvant::migration
