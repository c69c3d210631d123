#include "usecases/ev/order_ev_recovery.hpp"

#include <algorithm>
#include <mutex>

#include "usecases/ev/ev_sessions.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "repositories/ev/ev_order_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "repositories/orders/order_repository.hpp"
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

// The fuelling lines of the order that are EV charges still open: with a session, or on a connector
// of an EV charger (waiting for one).
types::Result<std::vector<const records::FuelingOrderEntity*>> open_ev_charges(const database::DataStore& store,
                                                                               const records::OrderEntity& order) {
  std::vector<const records::FuelingOrderEntity*> out;
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  for (const auto& line : order.items) {
    const auto& fo = line.fueling_order;
    if (!fo || fo->d_move) continue;
    if (fo->csms_transaction_id || DORVANT_TRY(repositories::find_ev_connector(conn, fo->nozzle_id)))
      out.push_back(&*fo);
  }
  return out;
}

// The order's charges held after their end, still open.
types::Result<std::vector<repositories::EvChargeHold>> open_holds(const database::DataStore& store,
                                                                  const std::string& order_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repositories::open_ev_charge_holds(database::Conn(lease.db()), order_id);
}

// The words of the order's charge held after its end, when there is one.
types::Result<std::optional<std::string>> held_charge_words(const database::DataStore& store,
                                                            const std::string& order_id) {
  const auto holds = DORVANT_TRY(open_holds(store, order_id));
  if (holds.empty()) return std::optional<std::string>();
  return std::optional<std::string>(holds.front().message);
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

bool close_asks_charging_service(const database::DataStore& store, const station::ActiveOrders& active,
                                 const std::string& order_id) {
  if (!ev_transactions_client()) return false;
  const auto order = find_active_order(active, order_id);
  if (!order) return false;
  const auto open = open_ev_charges(store, *order);
  // A store that cannot be read now: the close may well ask the service.
  return !open || !open->empty();
}

types::Result<records::OrderEntity> close_active_order(const CloseScope& scope, const EvRecovery& recovery,
                                                       const records::CloseOrderDTO& dto) {
  const auto lock = lock_order_writes(dto.order_id);
  // Its charge's start has no answer yet: the session may begin any moment.
  if (ev_start_in_flight(dto.order_id))
    return std::unexpected(types::AppError::Dispenser(std::string(kEvStartInFlight)));
  if (const auto held = find_active_order(scope.active, dto.order_id)) {
    // The close command's own log lines, under the target the till's logs have always used.
    const auto log = logging::logger("dorvant_lib::adapters::ipc::ipc_order");
    if (const auto transaction = open_ev_transaction(*held)) {
      log->info("close_active_order: EV order {} has active fueling (txn {}), attempting CSMS recovery", dto.order_id,
                *transaction);
      try_recover_ev_order(recovery, dto.order_id, *transaction);
    } else if (recovery.client && !DORVANT_TRY(open_ev_charges(scope.store, *held)).empty()) {
      // A charge that never got its session: the operator closing it ends it at 0 kWh when the
      // service shows none and the connector is free (or it waited long enough).
      log->info("close_active_order: EV order {} has a charge without a CSMS session, asking CSMS", dto.order_id);
      const auto& clock = recovery.clock ? *recovery.clock : types::SystemClock::instance();
      (void)settle_untied_charge(recovery.store, recovery.active, recovery.emit, *recovery.client, dto.order_id, true,
                                 clock.now_utc());  // it logs its outcome; the close's own checks follow
    }
    if (auto words = DORVANT_TRY(held_charge_words(scope.store, dto.order_id)))
      return std::unexpected(types::AppError::Dispenser(*words));
  }
  return close_order(scope, dto);
}

types::Result<std::uint64_t> delete_order_unless_charging(
    const database::DataStore& store, station::ActiveOrders& active, const std::string& order_id,
    const repositories::HoldTargets& targets, const ProductBalance& balance, const OrderHooks& hooks,
    const types::UtcTime& now, const std::function<void(const repositories::EvChargeHold&)>& cancelled_hold) {
  const auto lock = lock_order_writes(order_id);
  std::vector<repositories::EvChargeHold> cancelled;
  if (auto order = repositories::find_order_by_id(store, order_id, now); order && !order->d_move) {
    const auto holds = DORVANT_TRY(open_holds(store, order_id));
    for (const auto* fo : DORVANT_TRY(open_ev_charges(store, *order))) {
      // A charge held after its end is over at the service: cancelling its order is the operator's
      // way out. Any other open charge runs, or may still begin.
      const auto held = std::ranges::find_if(holds, [&](const auto& h) { return h.fueling_order_id == fo->id; });
      if (held == holds.end()) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderHasActiveFueling));
      cancelled.push_back(*held);
    }
  }
  auto deleted = soft_delete_order(store, active, order_id, targets, balance, hooks, now);
  if (deleted && cancelled_hold)
    for (const auto& hold : cancelled) cancelled_hold(hold);
  return deleted;
}

}  // namespace dorvant::usecases
