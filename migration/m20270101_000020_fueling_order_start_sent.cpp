#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20270101_000020 {

// The fuelling orders whose start has gone out to the pump (one row each, on this till only: no
// change record, no central-server row). A pump that pours a sale only on the till's start (all
// but Shelf and Genuine) has poured nothing for an armed order without one, across a restart too.
// Orders armed before this table came stand as started: what the till did for them is not known.
StepResult up(SchemaManager& schema) {
  if (auto made = schema.execute(
          "CREATE TABLE IF NOT EXISTS \"fueling_order_start_sent\" (\"fueling_order_id\" TEXT NOT NULL PRIMARY KEY, "
          "\"sent_at\" TEXT NOT NULL)");
      !made)
    return made;
  return schema.execute(
      "INSERT OR IGNORE INTO \"fueling_order_start_sent\" (\"fueling_order_id\", \"sent_at\") SELECT "
      "\"fueling_order_id\", \"created_at\" FROM \"fueling_order_arming\"");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"fueling_order_start_sent\""); }

}  // namespace m20270101_000020

Migration m20270101_000020_fueling_order_start_sent() {
  return {"m20270101_000020_fueling_order_start_sent", &m20270101_000020::up, &m20270101_000020::down};
}

}  // namespace dorvant::migration
