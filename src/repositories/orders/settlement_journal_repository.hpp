#pragma once
// The settlement journal and the holds it settles.
//
// A contract settlement that failed when an order was closed is kept as one `settlement_journal`
// row ("Pending", attempts 1, the failure text) and applied again at start-up. The deltas reach
// the contracts, contract products and cards only through `HoldTargets`, on the connection or
// transaction handed in, so a replay applies a row and marks it "Done" in one transaction:
//
//   store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
//     DORVANT_TRY(apply_journal_deltas(tx, targets, row, now));   // the contract moves ...
//     return mark_journal_done(tx, row.id, now);                  // ... and the row is done, or neither
//   });
//
// Ops: "ContractAmount" (target a contract: delta_a → limit_spent, delta_b → limit_reserved) and
// "CpQuota" (target a contract product: delta_a → count, delta_b → reserved).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/enums.hpp"
#include "entity/settlement_journal.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

using JournalRow = entity::settlement_journal::Model;

inline constexpr std::string_view kOpContractAmount = "ContractAmount";
inline constexpr std::string_view kOpCpQuota = "CpQuota";
inline constexpr std::string_view kJournalPending = "Pending";
inline constexpr std::string_view kJournalDone = "Done";

// Where holds and settlements land. Each call runs one statement on `db`; an id that names no
// row is no error for the deltas, which stamp `updated_at` = now. Replace it to route the changes
// elsewhere.
class HoldTargets {
 public:
  virtual ~HoldTargets() = default;
  // contracts.limit_spent += spent, limit_reserved += reserved.
  [[nodiscard]] virtual types::Result<void> apply_contract_limit_delta(const database::Conn& db,
                                                                       std::string_view contract_id,
                                                                       const types::Decimal& spent,
                                                                       const types::Decimal& reserved,
                                                                       const types::UtcTime& now) const;
  // contract_products.count += count, reserved += reserved.
  [[nodiscard]] virtual types::Result<void> apply_contract_product_delta(const database::Conn& db,
                                                                         std::string_view contract_product_id,
                                                                         const types::Decimal& count,
                                                                         const types::Decimal& reserved,
                                                                         const types::UtcTime& now) const;
  // The limit type of the live contract product; DBDataNotFound("contract_product_not_found").
  [[nodiscard]] virtual types::Result<records::ContractLimitType> contract_product_limit_type(
      const database::Conn& db, std::string_view contract_product_id) const;
  // cards.state of the card; DBDataNotFound("card_not_found").
  [[nodiscard]] virtual types::Result<void> set_card_state(const database::Conn& db, std::string_view card_id,
                                                           records::CardState state) const;
};

// The targets that write the contracts, contract_products and cards tables directly.
const HoldTargets& table_hold_targets();

// A new "Pending" row: attempts 1, last_error = failure, created_at = updated_at = now.
JournalRow new_journal_row(std::string_view order_id, std::string_view op, std::string_view target_id,
                           const types::Decimal& delta_a, const types::Decimal& delta_b, std::string_view failure,
                           std::string_view now);

// Inserts the row on `conn` (inside the caller's transaction, it commits with it).
[[nodiscard]] types::Result<void> insert_settlement_journal(const database::Conn& conn, std::string_view order_id,
                                                            std::string_view op, std::string_view target_id,
                                                            const types::Decimal& delta_a,
                                                            const types::Decimal& delta_b, std::string_view failure,
                                                            const types::UtcTime& now);

// Appends the row on a pooled connection outside any transaction. Never fails: a failure to
// journal is printed as "[settlement-journal] FAILED to journal <op> delta for <target> (order
// <order>): <error> — original error: <failure>".
void append_settlement_journal(const database::DataStore& store, std::string_view order_id, std::string_view op,
                               std::string_view target_id, const types::Decimal& delta_a, const types::Decimal& delta_b,
                               std::string_view failure, const types::UtcTime& now);

// Every "Pending" row, in the database's order.
[[nodiscard]] types::Result<std::vector<JournalRow>> pending_journal_rows(const database::Conn& conn);

// Applies the row's two deltas by its op. A delta text that is no decimal, or an op that is
// neither of the two, is an error (Validation) and applies nothing.
[[nodiscard]] types::Result<void> apply_journal_deltas(const database::Conn& db, const HoldTargets& targets,
                                                       const JournalRow& row, const types::UtcTime& now);

// "Done", last_error NULL, updated_at now; attempts unchanged.
[[nodiscard]] types::Result<void> mark_journal_done(const database::Conn& db, std::string_view id,
                                                    const types::UtcTime& now);
// attempts + 1, last_error = error, updated_at now; stays "Pending".
[[nodiscard]] types::Result<void> mark_journal_failed(const database::Conn& db, std::string_view id,
                                                      std::string_view error, const types::UtcTime& now);

}  // namespace dorvant::repositories
