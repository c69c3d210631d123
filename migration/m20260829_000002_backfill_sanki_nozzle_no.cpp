#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260829_000002 {

StepResult up(SchemaManager& schema) {
  return schema.execute(
      "UPDATE nozzles\n"
      "SET nozzle_no = (\n"
      "    SELECT COUNT(*)\n"
      "    FROM nozzles AS earlier\n"
      "    WHERE earlier.dispenser_id = nozzles.dispenser_id\n"
      "      AND earlier.deleted_at IS NULL\n"
      "      AND earlier.address <= nozzles.address\n"
      ")\n"
      "WHERE nozzle_no IS NULL\n"
      "  AND deleted_at IS NULL\n"
      "  AND dispenser_id IN (\n"
      "    SELECT d.id\n"
      "    FROM dispensers AS d\n"
      "    JOIN dispenser_ports AS p ON p.id = d.port_id\n"
      "    WHERE p.protocol = 'Sanki'\n"
      "  );");
}

}  // namespace m20260829_000002

Migration m20260829_000002_backfill_sanki_nozzle_no() {
  return {"m20260829_000002_backfill_sanki_nozzle_no", &m20260829_000002::up, &no_change};
}

}  // namespace dorvant::migration
