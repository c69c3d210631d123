#include "migration/modules.hpp"
#include <iostream>
#include <string>

#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260826_000002 {

StepResult up(SchemaManager& schema) {
  auto shared =
      DORVANT_TRY(schema.query("SELECT address FROM nozzles\n"
                               "WHERE deleted_at IS NULL\n"
                               "GROUP BY address HAVING COUNT(*) > 1"));
  if (shared.empty()) {
    return schema.execute(
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_nozzles_address_unique\n"
        "ON nozzles(address) WHERE deleted_at IS NULL;");
  }
  std::string list;
  for (const auto& row : shared) {
    if (!list.empty()) list += ", ";
    const auto address = as_int32(row.find("address"));
    list += address ? std::to_string(*address) : "?";
  }
  // Straight to standard error: the migration library does not link the logging library.
  std::cerr << "nozzles.address: unique index not created, " << shared.size() << " address(es) still shared: " << list
            << '\n';
  return {};
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP INDEX IF EXISTS idx_nozzles_address_unique;"); }

}  // namespace m20260826_000002

Migration m20260826_000002_nozzle_address_globally_unique() {
  return {"m20260826_000002_nozzle_address_globally_unique", &m20260826_000002::up, &m20260826_000002::down};
}

}  // namespace dorvant::migration
