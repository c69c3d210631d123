#include "migration/modules.hpp"

#include <string>

namespace dorvant::migration {

namespace m20261229_000004 {

// Queueing an event first looks for the document's event still pending, to renew it instead of
// queueing a second one, and the verdicts of each batch look for a later sent row of a failed
// row's document. The outbox was indexed only by status, so both read every pending row: while
// the receiver is unreachable for days, each closed sale's queueing grew with the backlog. With
// the document and event in an index, each reads only that document's rows. The status stays out
// of it, so the verdicts' status changes do not move its entries.
constexpr const char* kIndex = "idx_integration_outbox_document_event";

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kIndex +
                                       "\" ON \"integration_outbox\" (\"document_id\", \"event\")"));
  return {};
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kIndex + "\""));
  return {};
}

}  // namespace m20261229_000004

Migration m20261229_000004_integration_outbox_document_index() {
  return {"m20261229_000004_integration_outbox_document_index", &m20261229_000004::up, &m20261229_000004::down};
}

}  // namespace dorvant::migration
