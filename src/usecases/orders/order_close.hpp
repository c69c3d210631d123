#pragma once
// Closing an open order: the checks, the payment replacement and the move in one transaction,
// the settlement of its pours' holds, and the hook that posts its document.
//
//   CloseScope scope{store, active, probe, income, pricing, balance, targets, hooks};
//   auto moved = DORVANT_TRY(close_order(scope, dto));
//
// What is written in the close's one transaction: the order's stored payments queued as deleted
// and replaced by the payments given (when any are), its open fuelling line settled, d_move /
// moved_by_user_id (and d_received of an income order without one), summ / tax from the live
// lines, the product balances, and the order with its lines, fuelling orders and payments queued
// for the central server. A failure anywhere in it leaves the order exactly as it was, with
// nothing queued. After the commit the holds are settled (failures printed and journalled), the
// order leaves the till's list and the on_posted hook runs; none of these fails the close.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/order_records.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_income.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/orders/order_store_lines.hpp"
#include "database/data_store.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// What the close needs to know of the dispenser that holds a nozzle.
struct NozzleDispenser {
  bool fueling = false;   // the dispenser reports a delivery in progress
  bool settling = false;  // the dispenser is in the settle window of its last pour
  std::uint8_t address = 0;
  types::Decimal price;  // the sale price of the nozzle's tank product (0 without one)
};
// None when no local dispenser holds the nozzle.
using DispenserProbe = std::function<std::optional<NozzleDispenser>(const std::string& nozzle_id)>;

// The steps of the close transaction, in order; a test stops the close after any of them.
enum class CloseStep { PaymentsReplaced, FuelingSettled, OrderMoved, PaymentsChecked, BalancesRecomputed, Queued };
using CloseFault = std::function<types::Result<void>(CloseStep)>;

struct CloseScope {
  const database::DataStore& store;
  types::UtcTime now;  // the close's time: d_move, payment and journal stamps, the income date rule
  station::ActiveOrders& active;
  DispenserProbe probe;
  IncomeContext income;
  const LinePricing& pricing;
  const ProductBalance& balance;
  const repositories::HoldTargets& targets;
  OrderHooks hooks;
  CloseFault fault = {};  // tests only
};

// Closes the order the till holds (Dispenser "order_not_found" when it is not in the list).
// Refusals before anything is written: the income date rule, "contract_order_payment_type_invalid:
// only CashlessFuel allowed", "dispenser_is_fueling", "dispenser_is_settling",
// "order_has_active_fueling" (a pour or an EV charge still running), "Payments sum ({}) must equal
// order total ({})" (beyond 0.01). In the transaction: Dispenser "order_already_moved" (a stored
// row already moved: nothing is booked twice), "order_item_not_found", "Payment total ({}) does
// not match order total ({})", "Cannot close order without any payments". The order's writes are
// serialised (lock_order_writes) from the look-up in the list to its removal from it. Answers the
// moved order as stored.
[[nodiscard]] types::Result<records::OrderEntity> close_order(const CloseScope& scope,
                                                              const records::CloseOrderDTO& dto);

// Books the holds of the moved order's pours on `conn` (the close's transaction): cards back to
// Ready, quotas and contract money limits from held to spent. A booking that fails is printed
// ("[settlement] ...") and journalled as Pending on the same connection, for the start-up
// replay; only a failure to journal it is an error (the transaction then rolls back whole).
[[nodiscard]] types::Result<void> settle_order_holds(const database::Conn& conn,
                                                     const repositories::HoldTargets& targets,
                                                     const records::OrderEntity& order, const types::UtcTime& now);

}  // namespace dorvant::usecases
