#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260829_000004 {

constexpr std::string_view kSankiDispensers =
    "dispenser_id IN (\n"
    "    SELECT d.id\n"
    "    FROM dispensers AS d\n"
    "    JOIN dispenser_ports AS p ON p.id = d.port_id\n"
    "    WHERE p.protocol = 'Sanki'\n"
    ")";

StepResult up(SchemaManager& schema) {
  // Two phases, so that nozzles swapping addresses never meet on the live
  // unique index: first park each changing nozzle on the negative of its
  // number, then give it the number.
  DORVANT_MIGRATION_TRY(
      schema.execute("UPDATE nozzles\n"
                     "SET address = -nozzle_no\n"
                     "WHERE nozzle_no IS NOT NULL\n"
                     "AND nozzle_no BETWEEN 1 AND 9\n"
                     "AND address <> nozzle_no\n"
                     "AND " +
                     std::string(kSankiDispensers) + ";"));
  return schema.execute(
      "UPDATE nozzles\n"
      "SET address = nozzle_no\n"
      "WHERE nozzle_no BETWEEN 1 AND 9\n"
      "AND address = -nozzle_no\n"
      "AND " +
      std::string(kSankiDispensers) + ";");
}

}  // namespace m20260829_000004

Migration m20260829_000004_sanki_address_is_the_nozzle_number() {
  return {"m20260829_000004_sanki_address_is_the_nozzle_number", &m20260829_000004::up, &no_change};
}

}  // namespace dorvant::migration
