#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20270102_000001 {

// The shifts this till opened (one row each, on this till only: no change record, no
// central-server row). Tills that share a central server hold each other's shifts, and a shift's
// row carries the opening user's device id, which a user shared through the server has from one
// till; so the till's own shifts are those it marked here. The shifts open when the table came, and
// those stamped with this till's own device ids, were the till's own as far as it knew then: they
// are marked, so the till goes on with the shift it had and its earlier shifts stay its own.
StepResult up(SchemaManager& schema) {
  if (auto made =
          schema.execute("CREATE TABLE IF NOT EXISTS \"till_opened_shifts\" (\"shift_id\" TEXT NOT NULL PRIMARY KEY, "
                         "\"opened_at\" TEXT NOT NULL)");
      !made)
    return made;
  return schema.execute(
      "INSERT OR IGNORE INTO \"till_opened_shifts\" (\"shift_id\", \"opened_at\") SELECT \"id\", \"d_open\" FROM "
      "\"shifts\" WHERE \"d_close\" IS NULL OR \"device_id\" IN (SELECT \"device_uuid\" FROM \"device_config\" UNION "
      "SELECT \"device_id\" FROM \"device_config\" WHERE \"device_id\" IS NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"till_opened_shifts\""); }

}  // namespace m20270102_000001

Migration m20270102_000001_till_opened_shifts() {
  return {"m20270102_000001_till_opened_shifts", &m20270102_000001::up, &m20270102_000001::down};
}

}  // namespace dorvant::migration
