#pragma once
// Contract settlements that failed when an order was closed, journalled and applied again later.
//
//   journal_failed_settlement(store, order_id, kOpContractAmount, contract_id, spent, -reserved, why, now);
//   ...
//   auto replay = DORVANT_TRY(replay_settlement_journal(store, repositories::table_hold_targets(), now));
//
// The replay applies each pending row and marks it done in one transaction, so a crash between
// the two leaves the row pending with nothing applied, and the next replay applies it exactly once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "database/data_store.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// Journals one failed settlement (see append_settlement_journal); never fails.
void journal_failed_settlement(const database::DataStore& store, std::string_view order_id, std::string_view op,
                               std::string_view target_id, const types::Decimal& delta_a, const types::Decimal& delta_b,
                               std::string_view failure, const types::UtcTime& now);

// One row the replay could not apply, as it now stands.
struct JournalRetryFailure {
  std::string op;
  std::string target_id;
  std::string order_id;
  std::int64_t attempts = 0;  // the new count
  std::string error;          // the failure's text form, as stored in last_error
};

struct JournalReplay {
  std::size_t applied = 0;  // rows now "Done"
  std::size_t failed = 0;   // rows left "Pending" with attempts + 1
  std::vector<JournalRetryFailure> failures;
};

// Applies every pending row through the targets. A row whose apply fails (unreadable delta,
// unknown op, failing statement) stays "Pending" with attempts + 1 and the failure's text.
// `between_apply_and_mark` runs inside each row's transaction after its deltas are applied and
// before it is marked done (tests use it to stop the process there).
[[nodiscard]] types::Result<JournalReplay> replay_settlement_journal(
    const database::DataStore& store, const repositories::HoldTargets& targets, const types::UtcTime& now,
    const std::function<void()>& between_apply_and_mark = {});

}  // namespace dorvant::usecases
