#include "usecases/ev/order_ev_recovery.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <mutex>

#include "usecases/orders/active_order_list.hpp"
#include "usecases/usecases_log.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
namespace items = entity::order_items;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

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
  const auto page = recovery.client->list_transactions(1, 100);
  if (!page) {
    log->warn("try_recover_ev_order: cannot query CSMS transactions: {}", page.error().display());
    return;
  }
  const auto found = std::ranges::find_if(*page, [&](const auto& t) { return t.id == transaction_id; });
  if (found == page->end()) {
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

Result<void> finalize_ev_order(const EvRecovery& recovery, const std::string& order_id, std::int32_t transaction_id,
                               double energy_kwh) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(recovery.store, order_id));
  const auto line = std::ranges::find_if(order.items, [&](const auto& l) {
    return l.fueling_order && l.fueling_order->csms_transaction_id == transaction_id;
  });
  if (line == order.items.end()) return {};
  const Decimal volume = types::decimal_from_f64(energy_kwh).value_or(Decimal());
  const Decimal cost = volume * line->price;
  auto fo = *line->fueling_order;
  fo.d_move = repo::order_sql::utc_now();
  fo.energy_kwh = energy_kwh;
  fo.power_kw = 0.0;
  fo.volume = volume;
  fo.amount = cost;
  DORVANT_TRY(repo::update_fueling_order(recovery.store, fo));
  const auto now = repo::order_sql::stamp_now();
  DORVANT_TRY(recovery.store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    if (line->id) {
      if (auto row = DORVANT_TRY(repo::find_order_item_row(conn, *line->id))) {
        auto form = items::ActiveModel::from_model(std::move(*row));
        form.put<items::Column::count>(volume);
        form.put<items::Column::cost>(cost);
        form.put<items::Column::updated_at>(now);
        DORVANT_TRY(repo::from_db(entity::update(conn, form)));
      }
    }
    if (!DORVANT_TRY(repo::find_order_row(conn, order_id))) return {};
    // The order's total is the sum over all its live lines, not the charging line alone.
    return repo::store_order_totals(conn, order_id, false, now);
  }));
  const auto reloaded = DORVANT_TRY(repo::find_order_by_id(recovery.store, order_id));
  if (replace_active_order(recovery.active, reloaded))
    usecases_logger()->info("Updated EV order {} in active_orders with finalized data (d_move set)", order_id);
  if (recovery.emit) {
    recovery.emit(records::kHubEventName,
                  records::hub_event_json(records::HubEvent{records::hub::ActiveOrder{reloaded}}));
    std::string stopped;
    types::JsonWriter w(stopped);
    w.begin_object();
    w.key("energy_kwh");
    w.number(energy_kwh);
    w.key("order_id");
    w.string(order_id);
    w.key("total_cost");
    w.number(cost.to_f64());
    w.key("transaction_id");
    w.integer(static_cast<std::int64_t>(transaction_id));
    w.end_object();
    recovery.emit("ev_charging_stopped", stopped);
  }
  usecases_logger()->info("EV charging completed: order={}, energy={}kWh, cost={}", order_id, energy_kwh,
                          cost.to_string());
  return {};
}

}  // namespace dorvant::usecases
