#include "migration/modules.hpp"
#include "migration/seed_ids.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260223_000001 {

StepResult set_type(SchemaManager& schema, std::string type) {
  const SqlValue values[] = {std::move(type), seed_id(SeedKind::Product, 10)};
  DORVANT_TRY(schema.execute(update_where_sql("products", "product_type", "id"), values));
  return {};
}

StepResult up(SchemaManager& schema) { return set_type(schema, "Electricity"); }

StepResult down(SchemaManager& schema) { return set_type(schema, "Product"); }

}  // namespace m20260223_000001

Migration m20260223_000001_update_ev_product_type() {
  return {"m20260223_000001_update_ev_product_type", &m20260223_000001::up, &m20260223_000001::down};
}

}  // namespace dorvant::migration
