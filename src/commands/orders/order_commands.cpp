/*
 * Registers the commands that create, edit, pay, close, delete and list orders. The handlers
 * gather what a use case needs from the call's context, such as the store, the clock, the user and
 * the list of active orders, and leave the rules to the use case. Open orders live both in the
 * store and in that list, so the creating and paying handlers write the store first and update the
 * list only after success. Payment changes to an order do both steps under its write lock, and a
 * close first works out whether it will need the charging service.
 */
#include "commands/orders/order_commands.hpp"

#include "commands/command.hpp"
#include "commands/commands_log.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "records/filters.hpp"
#include "records/hub_event.hpp"
#include "records/order_records.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/fuelling/fueling_close.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/ev/order_ev_recovery.hpp"
#include "usecases/orders/order_items.hpp"
#include "usecases/orders/order_lists.hpp"
#include "usecases/orders/order_payments.hpp"
#include "usecases/orders/order_readings.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/orders/order_sync.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "usecases/reports/line_report_usecases.hpp"
#include "station/dispenser_ops.hpp"
#include "station/event_hub.hpp"
#include "station/session.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::OrderEntity;
using records::OrderType;
using types::AppError;

// The history list's size when the caller names none.
constexpr std::uint64_t kHistoryLimit = 20;

// The arguments of get_history_orders. Only the limit has a default, so a call must name the
// dispenser.
struct DispenserHistoryParams {
  std::string dispenser_id;
  // Left out, it becomes kHistoryLimit, that is 20; a given number is passed on as it is, so 0
  // stays 0.
  std::optional<std::uint64_t> limit;
};
DORVANT_RECORD_FIELDS(DispenserHistoryParams, DORVANT_FIELD(dispenser_id), DORVANT_FIELD(limit).with_default())

auto order_log() { return commands_logger("dorvant_lib::adapters::ipc::ipc_order"); }

// Gathers what the income rules depend on: the settings from the device's configuration and who is
// asking. An unreadable configuration is an error, but a missing user is not: the roles and the
// user id then keep their defaults, and the use case decides with those.
Result<usecases::IncomeContext> income_context(const Ctx& c) {
  const auto config = DORVANT_TRY(station::device_config_brief(c));
  usecases::IncomeContext income;
  income.settings = usecases::income_settings_from_config(config);
  if (auto user = station::current_user(c)) {
    income.roles = user->roles;
    income.user_id = user->id;
  }
  return income;
}

// Bundles what an edit of order lines needs. The time is read once, so one edit works with one
// time. The active list goes in as a pointer into the context, so use the bundle within the call
// and do not store it.
usecases::LineEdit line_edit(const Ctx& c) {
  return usecases::LineEdit{c.store(), usecases::catalogue_line_pricing(), usecases::stored_product_balance(),
                            c.clock().now_utc(), &c.active_orders()};
}

// The common path of the five add commands, which differ in the order's type and in whether a
// client is required.
Result<std::string> create(const Ctx& c, OrderType type, std::optional<std::string> client_id) {
  const auto user = station::current_user(c);
  // The configuration is read inside this initialiser, and a failure returns from there, before
  // anything is written. Without a logged-in user the order is created with no user id.
  usecases::NewOrder request{type, std::move(client_id),
                             station::stamping_device_id(DORVANT_TRY(station::device_config_brief(c))),
                             user ? user->id : std::nullopt};
  auto order = DORVANT_TRY(usecases::create_order(c.store(), request, c.clock().now_utc()));
  // Copied before the order is moved into the active list on the next line, since the moved-from
  // order could no longer be relied on for it. The dereference expects create_order to have set
  // the id.
  auto id = *order.id;
  // Reached only when the store has accepted the order, so a failed creation never shows up among
  // the active ones.
  usecases::insert_active_order(c.active_orders(), std::move(order));
  return id;
}

// Makes the order type a template argument, so that each instance is a plain function the router
// can take as a handler. Income orders do not use it, because their client id is required.
template <OrderType Type>
Result<std::string> create_optional(const Ctx& c, const records::OptionIdDTO& dto) {
  return create(c, Type, dto.id);
}

// Returns a finished reply and not a Result, so both failures below have to be put into the
// envelope by hand; DORVANT_TRY would not fit the return type.
commands::Reply add_item(const Ctx& c, const records::AddProductDTO& dto) {
  auto income = income_context(c);
  if (!income) return commands::envelope_error(income.error());
  auto done = usecases::add_item_to_order(line_edit(c), dto, *income);
  if (!done) return commands::envelope_error(done.error());
  // The pair written straight into the envelope.
  std::string out(commands::kEnvelopeOkHead);
  // The writer appends to the same string, right behind the envelope's head. The array must be
  // ended before the tail is added, or the JSON would not close in the right order. The data comes
  // out as [first, second].
  types::JsonWriter writer(out);
  writer.begin_array();
  types::write_json(writer, done->first);
  writer.element();
  types::write_json(writer, done->second);
  writer.end_array();
  out += commands::kEnvelopeOkTail;
  return commands::Reply{true, std::move(out)};
}

// What the close reads of the dispenser that holds a nozzle (its entry held for the reading only).
std::optional<usecases::NozzleDispenser> probe_nozzle(const Ctx& c, const std::string& nozzle_id) {
  // No dispenser with this nozzle gives nullopt, which a caller can tell from a dispenser that is
  // idle. The values are copied into a struct of their own, so nothing returned points into the
  // entry.
  auto entry = station::find_dispenser_by_nozzle(c, nozzle_id);
  if (!entry) return std::nullopt;
  usecases::NozzleDispenser out;
  out.fueling = (*entry)->fueling_state.start;
  out.settling = (*entry)->settling.has_value();
  // Stops at the matching nozzle. If none matches, the address and the price keep their defaults
  // while the two state flags are still filled.
  for (const auto& n : (*entry)->nozzles) {
    if (n.id != nozzle_id) continue;
    out.address = n.address;
    // A nozzle may have no tank and a tank no product, so both are tested first; the price is
    // otherwise left at its default.
    if (n.tank && n.tank->product) out.price = n.tank->product->sale_price;
    break;
  }
  return out;
}

// The client is borrowed and the emitting lambda keeps a reference to the context, so the result
// must not outlive the command call or the client's owner.
usecases::EvRecovery ev_recovery(const Ctx& c, const csms::TransactionsClient* client) {
  return usecases::EvRecovery{c.store(), c.active_orders(), client,
                              [&c](std::string_view event, const std::string& json) { c.app().emit(event, json); },
                              &c.clock()};
}

Result<OrderEntity> close_active_order(const Ctx& c, const records::CloseOrderDTO& dto) {
  // Held in a local until the function returns, because ev_recovery receives only the raw pointer
  // taken from it.
  const auto client = usecases::ev_transactions_client();
  // Everything the close reads is collected before it begins. A failing income_context returns
  // from within this initialiser, so the order is then left untouched. The nozzle is passed as a
  // function and not as a value, since only the close knows which nozzles it has to ask about.
  const usecases::CloseScope scope{c.store(),
                                   c.clock().now_utc(),
                                   c.active_orders(),
                                   [&c](const std::string& nozzle) { return probe_nozzle(c, nozzle); },
                                   DORVANT_TRY(income_context(c)),
                                   usecases::catalogue_line_pricing(),
                                   usecases::stored_product_balance(),
                                   usecases::stored_hold_targets(),
                                   usecases::order_hooks().get()};
  return usecases::close_active_order(scope, ev_recovery(c, client.get()), dto);
}

// A close that asks the charging service (an EV charge still open) runs on the room of the till's
// own calls to it; every other close runs on the executor.
Peer close_peer(commands::Invocation& call) {
  // Works on the raw call, so each thing it needs may be absent. A missing application, store or
  // active list, or arguments that cannot be read, all give Peer::None: this function only picks
  // where the close runs and reports no error itself.
  if (call.app == nullptr) return Peer::None;
  const auto store = call.app->state.try_get<database::DataStore>();
  const auto active = call.app->state.try_get<station::ActiveOrders>();
  if (!store || !active) return Peer::None;
  const auto dto = commands::read_arg<records::CloseOrderDTO>(call, "params");
  if (!dto) return Peer::None;
  // With an EV charge still open on the order the answer is ChargingMoney; an order with no need
  // of the service gets None and takes no place among the charging calls.
  return usecases::close_asks_charging_service(*store, *active, dto->order_id) ? Peer::ChargingMoney : Peer::None;
}

// A line the pump delivered is taken off by an Administrator or a Manager only, and its own audit
// line names it: the order, the line, the product and count, the fuelling order, its nozzle, the
// pumped volume and amount, and whether the order was recovered from the totaliser.
Result<OrderEntity> remove_item(const Ctx& c, const records::RemoveOrderItemDTO& dto) {
  // The roles are handed over and not tested here, because the command is open to every logged-in
  // user and only the line itself shows whether more is required. Without a user they keep their
  // default.
  usecases::LineRemoval removal;
  if (auto user = station::current_user(c)) removal.roles = user->roles;
  // Given as a callback so that the line is written from within the removal, where the delivered
  // line's figures are at hand. It comes on top of the row's own audit line.
  removal.removed = [&c](const usecases::DeliveredFuelLine& d) {
    station::log_action_with_data(c, "remove_delivered_fuel_line",
                                  station::debug_group(d.order_id, d.line_id, d.product, d.count, d.fueling_order_id,
                                                       d.nozzle_id, d.volume, d.amount, d.recovered));
  };
  return usecases::remove_order_item(line_edit(c), dto, removal);
}

Result<OrderEntity> update_comment(const Ctx& c, const records::UpdateOrderCommentDTO& dto) {
  return usecases::update_order_comment(c.store(), c.active_orders(), dto.order_id, dto.comment, c.clock().now_utc());
}

}  // namespace

void register_order_commands(commands::Router& router) {
  // The access levels differ by type: income orders are for station staff, write-offs for an
  // Administrator, and the three others for any logged-in user. Income also takes an IdDTO, where
  // the others accept a missing client.
  command<records::IdDTO>(router, {"add_income_order", station::kStationStaff, kAuditData},
                          [](const Ctx& c, const records::IdDTO& dto) { return create(c, OrderType::Income, dto.id); });
  command<records::OptionIdDTO>(router, {"add_outcome_order", station::kLoggedIn, kAuditData},
                                create_optional<OrderType::Outcome>);
  command<records::OptionIdDTO>(router, {"add_sale_order", station::kLoggedIn, kAuditData},
                                create_optional<OrderType::Sale>);
  command<records::OptionIdDTO>(router, {"add_return_order", station::kLoggedIn, kAuditData},
                                create_optional<OrderType::Returns>);
  command<records::OptionIdDTO>(router, {"add_writeoff_order", station::kAdministrator, kAuditData},
                                create_optional<OrderType::WriteOff>);

  // The handler builds its own envelope, unlike the neighbouring rows that return a Result for the
  // router to wrap.
  command<records::AddProductDTO>(router, {"add_item_to_order", station::kLoggedIn, kAuditData}, add_item);
  command<records::RemoveOrderItemDTO>(router, {"remove_order_item", station::kLoggedIn, kAuditData}, remove_item);
  command<records::SetOrderItemPriceDTO>(
      router, {"set_order_item_price", station::kStationStaff, kAuditData},
      [](const Ctx& c, const records::SetOrderItemPriceDTO& dto) -> Result<OrderEntity> {
        const auto income = DORVANT_TRY(income_context(c));
        return usecases::set_order_item_price(line_edit(c), dto, income);
      });
  command<records::SetOrderReceivedDateDTO>(
      router, {"set_order_received_date", station::kStationStaff, kAuditData},
      [](const Ctx& c, const records::SetOrderReceivedDateDTO& dto) -> Result<OrderEntity> {
        const auto income = DORVANT_TRY(income_context(c));
        return usecases::set_order_received_date(line_edit(c), dto, income);
      });

  // The payment commands write their audit lines under their short names.
  command<records::CreatePaymentDTO>(
      router, {"ipc_add_payment_to_order", station::kAdministratorOrManager, kNoAudit},
      [](const Ctx& c, const records::CreatePaymentDTO& dto) -> Result<records::PaymentEntity> {
        // Written before the lock and the change, so an attempt that fails is recorded too. The
        // row itself has kNoAudit, as it would otherwise write a second line under the longer
        // name.
        station::log_action_with_data(c, "add_payment_to_order", dto);
        // Covers the store and the list together. Without it, payments A and B on one order could
        // be stored as A, B but replaced in the list as B, A, and the list would keep the copy of
        // the order that lacks B.
        const auto lock = usecases::lock_order_writes(dto.order_id);
        auto [payment, order] = DORVANT_TRY(usecases::add_payment_to_order(c.store(), dto, c.clock().now_utc()));
        usecases::replace_active_order(c.active_orders(), order);
        // The explicit move is needed: a name from a structured binding is not moved implicitly on
        // return, so the payment would be copied.
        return std::move(payment);
      });
  // The fields are given by position here, so the reply form has to be written out to reach the
  // keys. Both ids are strings, and the key order must match the lambda's parameters, or the
  // payment's id would be taken for the order's.
  command<Flat<std::string, std::string>>(
      router,
      {"ipc_remove_payment_from_order",
       station::kAdministratorOrManager,
       kNoAudit,
       commands::ReplyForm::Envelope,
       {"orderId", "paymentId"}},
      [](const Ctx& c, const std::string& order_id, const std::string& payment_id) -> Result<void> {
        station::log_action_with_data(c, "remove_payment_from_order", station::debug_group(order_id, payment_id));
        const auto lock = usecases::lock_order_writes(order_id);
        // A failed removal returns here, the lock is released and the active list keeps the order
        // as it was.
        auto order =
            DORVANT_TRY(usecases::remove_payment_from_order(c.store(), order_id, payment_id, c.clock().now_utc()));
        usecases::replace_active_order(c.active_orders(), order);
        return {};
      });
  command<records::IdDTO>(router, {"ipc_delete_payment", station::kAdministratorOrManager, kNoAudit},
                          [](const Ctx& c, const records::IdDTO& dto) {
                            station::log_action_with_data(c, "delete_payment", dto);
                            return usecases::delete_payment(c.store(), dto.id, c.clock().now_utc());
                          });

  // The peer is chosen per call through peer_of, since only some closes wait for the charging
  // service and a fixed peer would treat them all alike.
  command<records::CloseOrderDTO>(
      router, {.name = "close_active_order", .access = station::kLoggedIn, .audit = kAuditData, .peer_of = close_peer},
      close_active_order);
  command<records::IdDTO>(
      router, {"delete_order", station::kAdministrator, kAuditData}, [](const Ctx& c, const records::IdDTO& dto) {
        // A charge held for a figure of the service that could not be true is
        // cancelled with its order: its own audit line names it and that figure.
        const auto held = [&c](const auto& h) {
          // Records the order, the fuelling order, the transaction and the energy figure, in that
          // order. The lambda holds the context by reference, so it is valid only while this
          // command runs.
          station::log_action_with_data(
              c, "delete_order_held_ev_charge",
              station::debug_group(h.order_id, h.fueling_order_id, h.transaction_id, h.energy_kwh));
        };
        return usecases::delete_order_unless_charging(
            c.store(), c.active_orders(), dto.id, usecases::stored_hold_targets(), usecases::stored_product_balance(),
            usecases::order_hooks().get(), c.clock().now_utc(), held);
      });
  command<records::IdDTO>(router, {"close_fueling", station::kLoggedIn, kAuditData},
                          [](const Ctx& c, const records::IdDTO& dto) { return usecases::close_fueling(c, dto.id); });
  command<records::UpdateOrderCommentDTO>(router, {"update_order_comment", station::kLoggedIn, kAuditData},
                                          update_comment);

  command<records::OrderTableRequest>(
      router, {"get_orders", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::OrderTableRequest& request) {
        // A steady clock does not jump when the system time is set, so the difference is never
        // negative. Only the listing is timed, not the writing of the reply, and a failed listing
        // is logged as well.
        const auto started = std::chrono::steady_clock::now();
        auto page = usecases::list_orders_paged(c.store(), request, c.clock().now_utc());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        // The precision means three significant digits, not three decimals: 12.3456 is logged as
        // 12.3ms.
        order_log()->info("get_orders total time: {:.3}ms", took.count());
        return page;
      });
  // Answers with a copy of the list, so the reply shows one moment and later changes to the active
  // orders do not reach it.
  command(router, {"get_active_orders", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return Result<std::vector<OrderEntity>>(c.active_orders().copy()); });
  // `products_by_page` (optional): the lines name their products by id, each product written once
  // beside the page (records/movement_report_reply.hpp); without it every line carries its record.
  command<Flat<records::OrderTableRequest, std::optional<bool>>>(
      router,
      {"get_movement_report",
       station::kLoggedIn,
       kAuditAction,
       commands::ReplyForm::Envelope,
       {"params", "products_by_page"}},
      [](const Ctx& c, const records::OrderTableRequest& request, std::optional<bool> products_by_page) {
        // Leaving the flag out and sending false are the same: each line then carries its own
        // product record.
        return usecases::get_movement_report(c.store(), request, products_by_page.value_or(false), c.clock().now_utc());
      });
  command<DispenserHistoryParams>(router, {"get_history_orders", station::kLoggedIn, kAuditAction},
                                  [](const Ctx& c, const DispenserHistoryParams& params) {
                                    // The default size is applied here and not while the arguments
                                    // are read, so a call without a limit asks for 20 orders.
                                    return usecases::list_dispenser_history(c.store(), params.dispenser_id,
                                                                            params.limit.value_or(kHistoryLimit),
                                                                            c.clock().now_utc());
                                  });
}

}  // namespace dorvant::commands
