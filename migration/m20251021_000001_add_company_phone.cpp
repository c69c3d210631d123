#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20251021_000001 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "device_config",
                     {string_col("company_phone"), string_col("company_email"), string_col("company_website"),
                      text_col("receipt_footer"), text_col("receipt_template58mm"), text_col("receipt_template80mm"),
                      string_col("qr_code_url")});
}

StepResult down(SchemaManager& schema) {
  return drop_columns(schema, "device_config",
                      {"company_phone", "company_email", "company_website", "receipt_footer", "receipt_template58mm",
                       "receipt_template80mm", "qr_code_url"});
}

}  // namespace m20251021_000001

Migration m20251021_000001_add_company_phone() {
  return {"m20251021_000001_add_company_phone", &m20251021_000001::up, &m20251021_000001::down};
}

}  // namespace dorvant::migration
