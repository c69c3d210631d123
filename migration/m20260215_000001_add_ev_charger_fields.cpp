#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260215_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(add_columns(schema, "dispensers",
                                    {string_col("dispenser_type").not_null().default_value("FuelLiquid"),
                                     string_col("csms_charge_point_id").null()}));
  DORVANT_MIGRATION_TRY(add_columns(schema, "nozzles",
                                    {integer_col("csms_connector_id").null(), string_col("connector_type").null(),
                                     double_col("max_power_kw").null()}));
  return add_columns(
      schema, "fueling_order",
      {integer_col("csms_transaction_id").null(), double_col("energy_kwh").null(), double_col("power_kw").null(),
       integer_col("soc_percent").null(), integer_col("preset_soc").null()});
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(drop_columns(schema, "fueling_order",
                                     {"preset_soc", "soc_percent", "power_kw", "energy_kwh", "csms_transaction_id"}));
  DORVANT_MIGRATION_TRY(drop_columns(schema, "nozzles", {"max_power_kw", "connector_type", "csms_connector_id"}));
  return drop_columns(schema, "dispensers", {"csms_charge_point_id", "dispenser_type"});
}

}  // namespace m20260215_000001

Migration m20260215_000001_add_ev_charger_fields() {
  return {"m20260215_000001_add_ev_charger_fields", &m20260215_000001::up, &m20260215_000001::down};
}

}  // namespace dorvant::migration
