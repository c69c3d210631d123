#include "usecases/ev/order_ev_recovery.hpp"

#include <algorithm>
#include <mutex>

#include "usecases/ev/ev_sessions.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "shared/logging/logging.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

struct TransactionsSlot {
  std::mutex mutex;
  std::shared_ptr<const csms::TransactionsClient> client;
};

TransactionsSlot& transactions_slot() {
  static TransactionsSlot slot;
  return slot;
}

}  // namespace

void set_ev_transactions_client(std::shared_ptr<const csms::TransactionsClient> client) {
  std::lock_guard lock(transactions_slot().mutex);
  transactions_slot().client = std::move(client);
}

std::shared_ptr<const csms::TransactionsClient> ev_transactions_client() {
  std::lock_guard lock(transactions_slot().mutex);
  return transactions_slot().client;
}

std::optional<std::int32_t> open_ev_transaction(const records::OrderEntity& order) {
  for (const auto& line : order.items) {
    if (line.fueling_order && line.fueling_order->csms_transaction_id && !line.fueling_order->d_move)
      return line.fueling_order->csms_transaction_id;
  }
  return std::nullopt;
}

void try_recover_ev_order(const EvRecovery& recovery, const std::string& order_id, std::int32_t transaction_id) {
  const auto log = usecases_logger();
  if (!recovery.client) {
    log->warn("try_recover_ev_order: CSMS client not available: {}", "dispenser_error.CSMS клиент не подключён");
    return;
  }
  // Every page, until the transaction is found or the list ends.
  std::optional<records::CsmsTransaction> found;
  for (std::uint32_t page = 1; !found; ++page) {
    const auto read = recovery.client->list_transactions(page, 100);
    if (!read) {
      log->warn("try_recover_ev_order: cannot query CSMS transactions: {}", read.error().display());
      return;
    }
    const auto it = std::ranges::find_if(read->items, [&](const auto& t) { return t.id == transaction_id; });
    if (it != read->items.end()) found = *it;
    if (read->items.empty() || page >= read->total_pages) break;
  }
  if (!found) {
    log->warn("try_recover_ev_order: transaction {} not found on CSMS", transaction_id);
    return;
  }
  if (!found->stopped_at) {
    log->info("try_recover_ev_order: transaction {} still active on CSMS", transaction_id);
    return;
  }
  const double energy = found->energy_consumed_wh ? *found->energy_consumed_wh / 1000.0 : 0.0;
  log->info("try_recover_ev_order: transaction {} already stopped on CSMS (energy={:.3}kWh) — finalizing order {}",
            transaction_id, energy, order_id);
  if (auto done = finalize_ev_order(recovery, order_id, transaction_id, energy); !done)
    log->error("try_recover_ev_order: failed to finalize order {}: {}", order_id, types::fmt_app_error(done.error()));
}

types::Result<void> finalize_ev_order(const EvRecovery& recovery, const std::string& order_id,
                                      std::int32_t transaction_id, double energy_kwh) {
  const auto& clock = recovery.clock ? *recovery.clock : types::SystemClock::instance();
  DORVANT_TRY(finalize_ev_charge(recovery.store, recovery.active, recovery.emit, order_id, transaction_id, energy_kwh,
                                 std::nullopt, clock.now_utc()));
  return {};
}

types::Result<records::OrderEntity> close_active_order(const CloseScope& scope, const EvRecovery& recovery,
                                                       const records::CloseOrderDTO& dto) {
  const auto lock = lock_order_writes(dto.order_id);
  if (const auto held = find_active_order(scope.active, dto.order_id)) {
    if (const auto transaction = open_ev_transaction(*held)) {
      // The close command's own log line, under the target the till's logs have always used.
      logging::logger("dorvant_lib::adapters::ipc::ipc_order")
          ->info("close_active_order: EV order {} has active fueling (txn {}), attempting CSMS recovery", dto.order_id,
                 *transaction);
      try_recover_ev_order(recovery, dto.order_id, *transaction);
    }
  }
  return close_order(scope, dto);
}

}  // namespace dorvant::usecases
