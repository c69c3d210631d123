#include "migration/modules.hpp"
#include <string>

namespace dorvant::migration {

namespace m20260827_000001 {

StepResult up(SchemaManager& schema) {
  for (const char* column : {"money_dec", "volume_dec", "price_dec"}) {
    DORVANT_MIGRATION_TRY(
        schema.execute(std::string("ALTER TABLE dispensers ADD COLUMN ") + column + " integer NULL;"));
  }
  return {};
}

StepResult down(SchemaManager& schema) {
  // A column already gone is no failure here.
  for (const char* column : {"money_dec", "volume_dec", "price_dec"}) {
    (void)schema.execute(std::string("ALTER TABLE dispensers DROP COLUMN ") + column + ";");
  }
  return {};
}

}  // namespace m20260827_000001

Migration m20260827_000001_dispenser_decimals() {
  return {"m20260827_000001_dispenser_decimals", &m20260827_000001::up, &m20260827_000001::down};
}

}  // namespace dorvant::migration
