#include "migration/modules.hpp"

#include <cstddef>
#include <iterator>
#include <string>

namespace dorvant::migration {

namespace m20270103_000010 {

// The pump's record of the newest pour billed on the nozzle, kept beside its figures of its last
// pour: the order the pour was billed to, and the record's number (Sanki's; 0 for the others),
// volume and amount (hundredths), as the pump gave them (on BlueSky and Korvane the display's
// figures the pour closed at, which they show until they pour again). A core started again holds
// a counter reset to exactly those figures against them: no pour since, nothing billed from them.
// None until such a pour was billed.
constexpr const char* kColumns[] = {"billed_order_id", "billed_snr", "billed_volume", "billed_amount"};
constexpr const char* kTypes[] = {"TEXT", "INTEGER", "INTEGER", "INTEGER"};

StepResult up(SchemaManager& schema) {
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    DORVANT_MIGRATION_TRY(schema.execute(std::string("ALTER TABLE \"nozzle_last_pour_figures\" ADD COLUMN \"") +
                                         kColumns[i] + "\" " + kTypes[i] + " NULL"));
  }
  return {};
}

StepResult down(SchemaManager& schema) {
  for (const auto* column : kColumns) {
    DORVANT_MIGRATION_TRY(
        schema.execute(std::string("ALTER TABLE \"nozzle_last_pour_figures\" DROP COLUMN \"") + column + "\""));
  }
  return {};
}

}  // namespace m20270103_000010

Migration m20270103_000010_nozzle_billed_pour_record() {
  return {"m20270103_000010_nozzle_billed_pour_record", &m20270103_000010::up, &m20270103_000010::down};
}

}  // namespace dorvant::migration
