#include "migration/modules.hpp"
#include "migration/seed_rows.hpp"

namespace dorvant::migration {

namespace m20260215_000002 {

StepResult up(SchemaManager& schema) {
  const std::string device(kSeedDeviceId);
  DORVANT_MIGRATION_TRY(insert_rows(schema, "units", {"id", "name", "short_name", "device_id"},
                                    {{seed_id(SeedKind::Unit, 5), "Киловатт-час", "кВт·ч", device}}));
  DORVANT_MIGRATION_TRY(
      insert_rows(schema, "groups", {"id", "group_type", "name", "parent_id", "device_id"},
                  {{seed_id(SeedKind::Group, 3), "Product", "Электрозарядка", seed_id(SeedKind::Group, 1), device}}));
  return insert_rows(schema, "products",
                     {"id", "name", "short_name", "product_type", "unit_id", "bar_code", "article", "balance",
                      "group_id", "device_id"},
                     {{seed_id(SeedKind::Product, 10), "Электроэнергия", "Электро", "Electricity",
                       seed_id(SeedKind::Unit, 5), "EV001", "EV001", 0.0, seed_id(SeedKind::Group, 3), device}});
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(delete_rows(schema, "products", "id", {seed_id(SeedKind::Product, 10)}));
  DORVANT_MIGRATION_TRY(delete_rows(schema, "groups", "id", {seed_id(SeedKind::Group, 3)}));
  return delete_rows(schema, "units", "id", {seed_id(SeedKind::Unit, 5)});
}

}  // namespace m20260215_000002

Migration m20260215_000002_seed_ev_product() {
  return {"m20260215_000002_seed_ev_product", &m20260215_000002::up, &m20260215_000002::down};
}

}  // namespace dorvant::migration
