#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261228_000004 {

// The orders the core made for pours the pump's totaliser proved nobody billed, one row per
// order, kept on this till only (no change record, no central-server row). The mark is the
// core's own: an order's comment, which anybody may change, no longer says it. The orders made
// so far carry the recovery's note as their comment and a fuelling line; they keep the mark.
StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE TABLE IF NOT EXISTS \"recovered_pour_orders\" (\"order_id\" TEXT NOT NULL PRIMARY KEY, "
                     "\"created_at\" TEXT NOT NULL)"));
  return schema.execute(
      "INSERT OR IGNORE INTO \"recovered_pour_orders\" (\"order_id\", \"created_at\") "
      "SELECT o.\"id\", COALESCE(o.\"created_at\", '') FROM \"orders\" o "
      "WHERE o.\"comment\" = 'Налив восстановлен по счётчику колонки' AND EXISTS (SELECT 1 FROM \"order_items\" i "
      "JOIN \"fueling_order\" f ON f.\"order_item_id\" = i.\"id\" WHERE i.\"order_id\" = o.\"id\")");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"recovered_pour_orders\""); }

}  // namespace m20261228_000004

Migration m20261228_000004_recovered_pour_orders() {
  return {"m20261228_000004_recovered_pour_orders", &m20261228_000004::up, &m20261228_000004::down};
}

}  // namespace dorvant::migration
