#include "migration/modules.hpp"
#include <string>
#include <vector>

#include "migration/doc_types_rewrite.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20261119_000001 {

StepResult rewrite_stored_doc_types(SchemaManager& schema) {
  auto rows = DORVANT_TRY(schema.query("SELECT id, doc_types FROM integration_settings"));
  for (const auto& row : rows) {
    const auto id = as_int32(row.find("id"));
    const auto stored = as_text(row.find("doc_types"));
    if (!id || !stored) {
      return std::unexpected(std::string("integration_settings row cannot be read"));
    }
    auto rewritten = rewrite_doc_types(*stored);
    if (!rewritten) continue;
    const SqlValue values[] = {std::move(*rewritten), std::int64_t{*id}};
    DORVANT_TRY(schema.execute("UPDATE integration_settings SET doc_types = ? WHERE id = ?", values));
  }
  return {};
}

StepResult up(SchemaManager& schema) {
  const std::vector<std::string> statements = {
      "ALTER TABLE integration_settings ADD COLUMN access_token_enc TEXT NULL",
      "ALTER TABLE integration_settings ADD COLUMN token_expires_at TEXT NULL",
      "ALTER TABLE integration_outbox ADD COLUMN event_id TEXT NULL",
      "ALTER TABLE integration_outbox ADD COLUMN payload TEXT NULL",
      "UPDATE integration_outbox SET event = 'document.cancelled' WHERE event = 'document.deleted'",
  };
  DORVANT_MIGRATION_TRY(execute_all(schema, statements));
  return rewrite_stored_doc_types(schema);
}

}  // namespace m20261119_000001

Migration m20261119_000001_integration_v1_1() {
  return {"m20261119_000001_integration_v1_1", &m20261119_000001::up, &no_change};
}

}  // namespace dorvant::migration
