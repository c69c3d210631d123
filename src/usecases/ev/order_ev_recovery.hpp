#pragma once
// Bringing an EV charging order up to date before it is closed: when the charging service
// reports the order's session stopped while the till still shows it charging, the session's
// meter reading finishes the fuelling order, the line and the order's totals.
//
//   EvRecovery recovery{store, active, client.get(), emit};
//   try_recover_ev_order(recovery, order_id, transaction_id);   // logs its outcome, never fails

#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/hub_event.hpp"
#include "records/order_records.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "peers/csms/csms_transactions.hpp"
#include "repositories/ev/ev_order_repository.hpp"
#include "database/data_store.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {

struct EvRecovery {
  const database::DataStore& store;
  station::ActiveOrders& active;
  const csms::TransactionsClient* client = nullptr;  // none: the charging service is not set up
  // Front-end events: "HubEvent" with its JSON, "ev_charging_stopped" with its JSON.
  std::function<void(std::string_view event, const std::string& json)> emit;
  const types::Clock* clock = nullptr;  // the rows' time; null: the system clock
};

// The charging service's session list of this process, set when the service is configured
// (none until then).
void set_ev_transactions_client(std::shared_ptr<const csms::TransactionsClient> client);
std::shared_ptr<const csms::TransactionsClient> ev_transactions_client();

// The first line with a charging transaction and no d_move: its transaction id.
std::optional<std::int32_t> open_ev_transaction(const records::OrderEntity& order);

// Asks the service's session list (page by page, 100 a page) for the transaction; a stopped one
// finalises the order. Every failure is only logged.
void try_recover_ev_order(const EvRecovery& recovery, const std::string& order_id, std::int32_t transaction_id);

// The line of the transaction finished at energy_kwh (finalize_ev_charge of ev_sessions.hpp):
// the fuelling order, the line and the order's total over its live lines in one transaction, the
// till's entry replaced, "HubEvent" ActiveOrder and "ev_charging_stopped" emitted. No open line of
// the transaction, or a closed order: nothing.
[[nodiscard]] types::Result<void> finalize_ev_order(const EvRecovery& recovery, const std::string& order_id,
                                                    std::int32_t transaction_id, double energy_kwh);

// True when the close of the order would ask the charging service: one is set up and the open
// order has an EV charge still open (with a session, or on an EV connector waiting for one). Such
// a close runs on the room of the till's own calls to the service, never on the executor, so a
// service that hangs holds none of the threads a sale needs. Reads the open orders and the store
// only.
bool close_asks_charging_service(const database::DataStore& store, const station::ActiveOrders& active,
                                 const std::string& order_id);

// The till's close of an order (close_order), with the order's writes held from the first look
// at it: an EV order whose charging transaction the till still takes for open is first brought
// up to date from the charging service (try_recover_ev_order), so a session that ended unheard
// is billed by its meter before the payments are checked against the total; a charge that never
// got its session is settled (settle_untied_charge, ended at 0 kWh when the service shows no
// session and the connector is free). A charge that still runs refuses the close
// ("order_has_active_fueling", as an open pour does); one held after its end because the
// service's figure could not be true refuses it with the hold's words.
[[nodiscard]] types::Result<records::OrderEntity> close_active_order(const CloseScope& scope,
                                                                     const EvRecovery& recovery,
                                                                     const records::CloseOrderDTO& dto);

// The till's deletion of an order (soft_delete_order), with the order's writes held: refused while
// an EV charge of it runs or may still begin, with the close's words ("order_has_active_fueling"),
// since the session's end would then never be billed. A charge held after its end may be
// cancelled with its order; `cancelled_hold` is told of each such charge once the order is deleted
// (the deletion's audit names it).
[[nodiscard]] types::Result<std::uint64_t> delete_order_unless_charging(
    const database::DataStore& store, station::ActiveOrders& active, const std::string& order_id,
    const repositories::HoldTargets& targets, const ProductBalance& balance, const OrderHooks& hooks,
    const types::UtcTime& now, const std::function<void(const repositories::EvChargeHold&)>& cancelled_hold = {});

}  // namespace dorvant::usecases
