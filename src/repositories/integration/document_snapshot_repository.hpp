#pragma once
// The stored snapshots of the accounting documents (`integration_documents`, one row per order):
// the document's JSON, its checksum, its posting time in UTC ("2025-03-01T03:30:15Z", so text
// order is time order) and whether it counts as posted or deleted. One statement each.
//
//   DORVANT_TRY(save_document_snapshot(store, document, false, std::nullopt, now));
//   auto day = DORVANT_TRY(list_period_snapshots(store, window.start, window.end));

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "records/integration_api.hpp"
#include "records/integration_document.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

struct DocumentSnapshot {
  std::string document_id;
  std::string payload;
  std::string checksum;
  std::string posted_at;
  std::optional<std::string> deleted_at;
  bool deleted = false;  // the stored status is exactly "deleted"
};

// Inserts the snapshot, or replaces every column but the key of the stored one.
[[nodiscard]] types::Result<void> save_document_snapshot(const database::DataStore& store,
                                                         const records::Document& document, bool deleted,
                                                         const std::optional<std::string>& deleted_at,
                                                         types::UtcTime now);
// Inserts the snapshot only when the document has none; whether it did.
[[nodiscard]] types::Result<bool> save_resync_snapshot(const database::DataStore& store,
                                                       const records::Document& document, bool deleted,
                                                       const std::optional<std::string>& deleted_at,
                                                       types::UtcTime now);
// A "posted" snapshot becomes "deleted" at `deleted_at`; whether a row changed.
[[nodiscard]] types::Result<bool> set_snapshot_status(const database::DataStore& store, std::string_view document_id,
                                                      const std::string& deleted_at, types::UtcTime now);
[[nodiscard]] types::Result<std::optional<DocumentSnapshot>> find_document_snapshot(const database::Conn& conn,
                                                                                    std::string_view document_id);
[[nodiscard]] types::Result<std::optional<DocumentSnapshot>> find_document_snapshot(const database::DataStore& store,
                                                                                    std::string_view document_id);
// The snapshots posted in [from, to), earliest first, whatever their status.
[[nodiscard]] types::Result<std::vector<DocumentSnapshot>> list_period_snapshots(const database::DataStore& store,
                                                                                 types::UtcTime from,
                                                                                 types::UtcTime to);

// True when the payload reads as JSON whose "items" is an empty array.
bool payload_items_empty(const DocumentSnapshot& snapshot);
// Deleted, or without items.
bool snapshot_is_void(const DocumentSnapshot& snapshot);
// Appends one entry per snapshot: void ones as "cancelled" with an empty checksum.
void snapshot_reconcile_status(const std::vector<DocumentSnapshot>& snapshots,
                               std::vector<records::ReconcileDocument>& out);

}  // namespace dorvant::repositories
