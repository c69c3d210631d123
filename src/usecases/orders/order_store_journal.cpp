/*
 * Stores settlements that could not be applied and applies them again later. Journalling only
 * forwards to the repository. The replay reads the pending rows once, then gives each row a
 * transaction of its own, so a failing row does not undo the rows before it and, once its error is
 * recorded, does not stop those after it.
 */
#include "usecases/orders/order_store_journal.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/orders/order_sql.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
template <class T>
using Result = types::Result<T>;

void journal_failed_settlement(const database::DataStore& store, std::string_view order_id, std::string_view op,
                               std::string_view target_id, const types::Decimal& delta_a, const types::Decimal& delta_b,
                               std::string_view failure, const types::UtcTime& now) {
  repo::append_settlement_journal(store, order_id, op, target_id, delta_a, delta_b, failure, now);
}

Result<JournalReplay> replay_settlement_journal(const database::DataStore& store, const repo::HoldTargets& targets,
                                                const types::UtcTime& now,
                                                const std::function<void()>& between_apply_and_mark) {
  std::vector<repo::JournalRow> rows;
  {
    // The lease ends with this block, before the first row's transaction begins. Rows journalled
    // after this read wait for the next replay.
    auto lease = DORVANT_TRY(store.acquire());
    rows = DORVANT_TRY(repo::pending_journal_rows(database::Conn(lease.db())));
  }
  JournalReplay replay;
  for (const auto& row : rows) {
    auto applied = store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
      const database::Conn conn(tx);
      DORVANT_TRY(repo::apply_journal_deltas(conn, targets, row, now));
      // The row the deltas moved goes to the server with them.
      if (row.op == repo::kOpContractAmount) DORVANT_TRY(sync::queue_row_as_stored(tx, "contracts", row.target_id));
      if (row.op == repo::kOpCpQuota) DORVANT_TRY(sync::queue_row_as_stored(tx, "contract_products", row.target_id));
      if (between_apply_and_mark) between_apply_and_mark();
      return repo::mark_journal_done(conn, row.id, now);
    });
    if (applied) {
      ++replay.applied;
      continue;
    }
    ++replay.failed;
    const auto error = types::fmt_app_error(applied.error());
    // The failed attempt's transaction is over, so its error is recorded outside it. If recording
    // fails, the replay returns that error and no summary, while rows already done stay done.
    auto lease = DORVANT_TRY(store.acquire());
    DORVANT_TRY(repo::mark_journal_failed(database::Conn(lease.db()), row.id, error, now));
    // The row still carries the count read at the start, so attempts 2 is reported as 3.
    replay.failures.push_back({row.op, row.target_id, row.order_id, row.attempts + 1, error});
  }
  return replay;
}

}  // namespace dorvant::usecases
