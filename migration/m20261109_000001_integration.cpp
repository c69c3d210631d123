#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261109_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "integration_settings",
      .columns =
          {
              integer_col("id").not_null().primary_key(),
              boolean_col("enabled").not_null().default_value(false),
              string_col("base_url").not_null().default_value(std::string()),
              string_col("username").not_null().default_value(std::string()),
              string_col("password_enc").not_null().default_value(std::string()),
              string_col("doc_types").not_null().default_value("[]"),
              string_col("start_at").null(),
              string_col("paused_reason").null(),
              string_col("last_success_at").null(),
              string_col("last_error").null(),
              string_col("last_error_at").null(),
              string_col("last_reconcile_at").null(),
              string_col("last_reconcile_summary").null(),
              string_col("updated_at").not_null(),
          },
  }));
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "integration_documents",
      .columns =
          {
              string_col("document_id").not_null().primary_key(),
              string_col("status").not_null(),
              string_col("payload").not_null(),
              string_col("checksum").not_null(),
              string_col("posted_at").not_null(),
              string_col("deleted_at").null(),
              string_col("updated_at").not_null(),
          },
  }));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_integration_documents_posted_at", .table = "integration_documents", .columns = {"posted_at"}}));
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "integration_outbox",
      .columns =
          {
              integer_col("id").not_null().primary_key().auto_increment(),
              string_col("document_id").not_null(),
              string_col("event").not_null(),
              string_col("status").not_null(),
              integer_col("attempts").not_null().default_value(std::int64_t{0}),
              string_col("next_attempt_at").not_null(),
              string_col("last_error").null(),
              integer_col("response_status").null(),
              string_col("created_at").not_null(),
              string_col("sent_at").null(),
              string_col("response_body").null(),
          },
  }));
  return schema.create_index(
      {.name = "idx_integration_outbox_status_id", .table = "integration_outbox", .columns = {"status", "id"}});
}

StepResult down(SchemaManager& schema) {
  return drop_tables(schema, {"integration_outbox", "integration_documents", "integration_settings"});
}

}  // namespace m20261109_000001

Migration m20261109_000001_integration() {
  return {"m20261109_000001_integration", &m20261109_000001::up, &m20261109_000001::down};
}

}  // namespace dorvant::migration
