#include "app/billing_recovery.hpp"

#include <string>

#include "usecases/orders/order_store_journal.hpp"
#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::app {

template <class T>
using Result = types::Result<T>;

namespace {

namespace repo = repositories;

// One reconciliation statement on a fresh connection.
Result<std::int64_t> reconcile(const database::DataStore& store,
                               Result<std::int64_t> (*statement)(const database::Conn&, const types::UtcTime&),
                               const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return statement(database::Conn(lease.db()), now);
}

}  // namespace

void recover_contract_billing(const database::DataStore& store, const repo::HoldTargets& targets,
                              const types::UtcTime& now) {
  const auto replay = usecases::replay_settlement_journal(store, targets, now);
  if (replay) {
    for (const auto& f : replay->failures) {
      logging::print_out("[settlement-journal] retry failed for " + f.op + " " + f.target_id + " (order " + f.order_id +
                         ", attempt " + std::to_string(f.attempts) + "): " + f.error);
    }
  }
  if (!replay) {
    logging::print_out("[billing-recovery] settlement journal retry failed: " + types::fmt_app_error(replay.error()));
  } else if (replay->applied != 0 || replay->failed != 0) {
    logging::print_out("[billing-recovery] settlement journal: " + std::to_string(replay->applied) + " re-applied, " +
                       std::to_string(replay->failed) + " still pending");
  }

  const auto released = reconcile(store, repo::release_stuck_pour_cards, now);
  if (!released) {
    logging::print_out("[billing-recovery] pour-card reconciliation failed: " + types::fmt_app_error(released.error()));
  } else if (*released != 0) {
    logging::print_out("[billing-recovery] released " + std::to_string(*released) + " stuck Pour card(s)");
  }

  if (const auto quotas = reconcile(store, repo::reconcile_contract_product_reserved, now); !quotas) {
    logging::print_out("[billing-recovery] contract_products.reserved reconciliation failed: " +
                       types::fmt_app_error(quotas.error()));
  }
  if (const auto limits = reconcile(store, repo::reconcile_contract_limit_reserved, now); !limits) {
    logging::print_out("[billing-recovery] contracts.limit_reserved reconciliation failed: " +
                       types::fmt_app_error(limits.error()));
  }
}

}  // namespace dorvant::app
