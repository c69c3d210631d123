#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20270102_000010 {

// The unit price the till last set on each nozzle's pump (whole currency units, as the pump is
// written): a price write the pump accepted, or the pump's own answer to a price read. A pour no
// sale explains is billed at it. `after_arming` is the newest arming of the nozzle when the price
// was set (its rowid in fueling_order_arming, 0 for none): on a pump whose presets carry the sale's
// price, a sale armed after it set the pump's price since. `pending` marks a price set before the
// till knew the nozzle's count (after a start or a silence, before a current reading): a pour
// found past the reading billed before it may have come before the price, and is billed at
// `previous_price` (the price set before, as decimal text; none: the catalogue's) until a current
// reading clears the mark. One row per nozzle, on this till only (no change record, no
// central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_set_prices\" (\"nozzle_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"price\" INTEGER NOT NULL, \"source\" TEXT NOT NULL, \"after_arming\" INTEGER NOT NULL, "
      "\"pending\" INTEGER NOT NULL, \"previous_price\" TEXT, \"set_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"nozzle_set_prices\""); }

}  // namespace m20270102_000010

Migration m20270102_000010_nozzle_set_prices() {
  return {"m20270102_000010_nozzle_set_prices", &m20270102_000010::up, &m20270102_000010::down};
}

}  // namespace dorvant::migration
