/*
 * Runs an EV charge from the till, keeping three places in step: the stored order, the list of
 * active orders and the session at the charging service. A start goes from checks that write
 * nothing, through the stored and listed order, to the remote start, and a failure after that
 * point has to undo the order or find out what became of it. A stop looks for the transaction to
 * end from the nearest source to the farthest: memory, database, service. Work that bills an order
 * or ties it to a session goes through the order's lane, so it does not overlap other work posted
 * there.
 */
#include "usecases/ev/ev_charging.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "records/hub_event.hpp"
#include "usecases/ev/ev_charge_checks.hpp"
#include "usecases/ev/ev_sessions.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_lists.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/ev/ev_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using types::AppError;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// Says that the CSMS client is not connected. Both the start and the stop answer with it.
constexpr std::string_view kNoCsmsClient = "CSMS клиент не подключён";
// Sent as id_tag when the start names none. An empty tag that was given is sent as it is, since
// value_or replaces a missing value only.
constexpr std::string_view kDefaultIdTag = "DRVT_DEFAULT";

auto charging_log() { return usecases_logger("dorvant_lib::csms::charging"); }

// What the start and the stop read of a charger: its charge point and its connectors.
struct EvCharger {
  // Not empty once require_ev_charger has returned it.
  std::string charge_point_id;
  // A nozzle here may still lack an id, a connector id or a tank; the start and the stop check for
  // what they need.
  std::vector<records::NozzleEntity> nozzles;
};

// The common first step of start and stop, run before anything is stored or sent. Without a
// dispenser source in `env` the answer is the same as for an unknown id.
Result<EvCharger> require_ev_charger(const EvEnv& env, const std::string& dispenser_id) {
  auto dispenser = env.dispensers ? env.dispensers->get(dispenser_id) : std::nullopt;
  if (!dispenser) return std::unexpected(AppError::Dispenser("Dispenser not found"));
  if (dispenser->dispenser_type != records::DispenserType::EvCharger)
    return std::unexpected(AppError::Dispenser("Dispenser is not an EV charger"));
  // An empty id names no charge point: the start would store a sale for a charger it cannot ask.
  if (!dispenser->csms_charge_point_id || dispenser->csms_charge_point_id->empty())
    return std::unexpected(AppError::Dispenser("EV charger has no CSMS charge point linked"));
  return EvCharger{*dispenser->csms_charge_point_id, std::move(dispenser->nozzles)};
}

// The shared pointer handed back keeps the client alive for as long as the caller holds it, even
// if `env` gives out another one meanwhile.
Result<std::shared_ptr<const csms::CsmsClient>> require_csms_client(const EvEnv& env) {
  auto client = env.client();
  if (!client) return std::unexpected(AppError::Dispenser(std::string(kNoCsmsClient)));
  return client;
}

// Takes the order off the till again and cancels it: holds given back, rows marked deleted.
void rollback_ev_order(const EvEnv& env, const std::string& order_id) {
  // The order leaves the active list first and stays off it even when the database part fails.
  // That failure goes to the log and not to the caller, which still answers with the refusal that
  // led here.
  remove_active_order(*env.active, order_id);
  auto cancelled = soft_delete_order(*env.store, *env.active, order_id, repo::table_hold_targets(),
                                     stored_product_balance(), order_hooks().get(), env.now());
  if (cancelled) {
    charging_log()->info("Rolled back order {} after CSMS rejection/failure", order_id);
  } else {
    charging_log()->error("Failed to rollback order {} from DB: {} — manual cleanup needed", order_id,
                          types::fmt_app_error(cancelled.error()));
  }
}

// Keeps a missing message apart from an empty one in the log: None against Some("").
std::string debug_message(const std::optional<std::string>& message) {
  return message ? "Some(\"" + *message + "\")" : std::string("None");
}

// A running EV line of one of the charger's nozzles: its transaction and nozzle.
std::optional<std::pair<std::int32_t, std::string>> running_line(const std::vector<records::OrderEntity>& orders,
                                                                 const std::vector<std::string>& nozzle_ids) {
  for (const auto& order : orders) {
    for (const auto& line : order.items) {
      const auto& fo = line.fueling_order;
      // A line with no transaction id has no known session yet, so it is passed over here;
      // settle_untied_charges picks up such lines.
      if (!fo || !fo->csms_transaction_id || fo->d_move) continue;
      if (std::ranges::find(nozzle_ids, fo->nozzle_id) == nozzle_ids.end()) continue;
      // The first match in list order is returned, so one stop acts on one transaction.
      return std::pair{*fo->csms_transaction_id, fo->nozzle_id};
    }
  }
  return std::nullopt;
}

// A remote start whose outcome stayed unknown (an attempt timed out or failed after it went out,
// then the attempts ran out or the service refused a repeat): the service is asked what became
// of it. A session of the order, running or ended, means the start was taken: the charge is tied
// to it (or billed) and the start succeeds. No trace of one cancels the order. When the service
// cannot be asked the order stays as it is, waiting for its session (the events, the recovery and
// the close settle it), and the start answers so in words.
Result<records::OrderEntity> settle_unknown_start(const EvEnv& env, const csms::CsmsClient& client,
                                                  const EvCharger& charger, const records::NozzleEntity& nozzle,
                                                  const records::OrderEntity& order, const std::string& refusal) {
  // The caller has already checked that the order has an id.
  const std::string& order_id = *order.id;
  charging_log()->warn("CSMS remote start for order {} has an unknown outcome ({}) — asking CSMS", order_id, refusal);
  const auto seen = look_up_order_session(client, charger.charge_point_id, nozzle.csms_connector_id, order_id);
  if (!seen) {
    charging_log()->error("CSMS remote start for order {} still unknown, order kept pending: {}", order_id,
                          seen.error().display());
    // Tells the operator that the station did not confirm the start, that its outcome could not be
    // learnt, and that the order is kept until the station answers. There is no rollback on this
    // path, because a session may be running under the order.
    return std::unexpected(AppError::Dispenser(
        "Станция не подтвердила запуск зарядки, и узнать его исход не удалось: " + seen.error().display() +
        ". Заказ оставлен до ответа станции"));
  }
  // Has to come before the next test: an engaged connector also has no session to show, and would
  // otherwise have its order cancelled.
  if (!seen->session && seen->connector_engaged) {
    // The charger is taken up right after the till's own start: the start's trace. The order
    // waits for its session (the events, the recovery and the close settle it).
    charging_log()->warn("CSMS lists no session for order {} yet, but its connector is taken up: order kept pending",
                         order_id);
    return order;
  }
  // Neither a session nor a taken-up connector was seen, so the order is undone and the operator
  // gets the refusal the service gave.
  if (!seen->session) {
    charging_log()->warn("CSMS shows no session for order {}: the remote start was not taken", order_id);
    rollback_ev_order(env, order_id);
    return std::unexpected(AppError::Dispenser(refusal));
  }
  const auto& session = *seen->session;
  charging_log()->info("CSMS took the remote start of order {}: txn={}", order_id, session.id);
  // The session began and ended before the till heard of it, so there is nothing left to tie and
  // the order is billed at once.
  if (session.stopped_at) {
    // The service counts in Wh and the order in kWh: 12300 Wh becomes 12.3. A session without a
    // figure counts as 0.
    const double energy = session.energy_consumed_wh ? *session.energy_consumed_wh / 1000.0 : 0.0;
    // `false` is a value here and not an error, so `!done` below is true for an error alone. If
    // the job throws, the lane logs the exception and this starting value stays.
    Result<bool> done = false;
    // Waits for the order's earlier lane work, then runs the job on this thread and returns after
    // it, which is why capturing locals by reference works.
    env.csms->lanes().run(order_id, [&] {
      done =
          finalize_ev_charge(*env.store, *env.active, env.emit, order_id, session.id, energy, std::nullopt, env.now());
    });
    // A failed billing does not turn the start into a failure: the service did take it, and a
    // rollback would remove the sale of a charge that took place.
    if (!done)
      charging_log()->error("Failed to bill the session of order {}: {}", order_id, types::fmt_app_error(done.error()));
    return order;
  }
  // Same pattern as the billing above: the start value is no error, and a failed tie is logged
  // while the order stays.
  Result<bool> tied = false;
  env.csms->lanes().run(order_id, [&] {
    tied = tie_running_session(*env.store, *env.active, env.emit, order_id, session.id, env.now());
  });
  if (!tied) {
    charging_log()->error("Failed to link session order={} txn={}: {}", order_id, session.id,
                          types::fmt_app_error(tied.error()));
  }
  // This is the entity as it was created. The tie is made in the store and the active list, so the
  // transaction id does not show in this copy.
  return order;
}

// What the stop of a charger learnt of its charges without a session.
struct UntiedStop {
  std::optional<std::int32_t> transaction;  // one turned out running: its session is stopped
  bool all_ended = false;                   // every one was ended at 0 kWh: nothing is left to stop
};

// The stop of a charger whose charges have no session on the till (their start never heard of, or
// never taken): each is settled with the service (settle_untied_charge, ending it at 0 kWh when the
// connector is free).
UntiedStop settle_untied_charges(const EvEnv& env, const csms::CsmsClient& client,
                                 const std::vector<std::string>& nozzle_ids) {
  // The ids are gathered from a copy of the list before any is settled, because settling changes
  // the active orders.
  std::vector<std::string> orders;
  for (const auto& order : env.active->copy()) {
    for (const auto& line : order.items) {
      const auto& fo = line.fueling_order;
      if (order.id && fo && !fo->d_move && !fo->csms_transaction_id &&
          std::ranges::find(nozzle_ids, fo->nozzle_id) != nozzle_ids.end())
        orders.push_back(*order.id);
    }
  }
  UntiedStop out;
  // With nothing to settle all_ended stays false, so the stop answers that no charge is active
  // instead of reporting success.
  if (orders.empty()) return out;
  bool all_ended = true;
  for (const auto& order_id : orders) {
    // Stays Unknown if the job throws, and the order then counts as not ended.
    UntiedCharge outcome = UntiedCharge::Unknown;
    env.csms->lanes().run(order_id, [&] {
      outcome = settle_untied_charge(*env.store, *env.active, env.emit, client, order_id, true, env.now());
    });
    if (outcome == UntiedCharge::Running) {
      // The outcome carries no transaction id, so it is read back from the active order that the
      // settling has just tied. If none is found there, the loop goes on with the next order.
      if (const auto held = find_active_order(*env.active, order_id)) {
        for (const auto& line : held->items) {
          if (line.fueling_order && line.fueling_order->csms_transaction_id && !line.fueling_order->d_move) {
            out.transaction = line.fueling_order->csms_transaction_id;
            return out;
          }
        }
      }
    }
    // One order not settled is enough: with outcomes Settled and Unknown the result is false, and
    // the stop does not report success although the first order was ended.
    if (outcome != UntiedCharge::Settled) all_ended = false;
  }
  out.all_ended = all_ended;
  return out;
}

}  // namespace

// Answers for the moment of the call. start_ev_charging does not ask this itself, so the check
// belongs before that call.
bool ev_start_allowed(const station::CurrentShift& shift) {
  return shift.with([](const auto& open) { return open.has_value(); });
}

// The first value names the kind of limit and the second is its size. No value means that the
// request goes out without a limit.
std::optional<std::pair<std::string, double>> ev_charge_limit(records::PresetType type, const Decimal& preset_value,
                                                              const Decimal& product_price) {
  const double value = preset_value.to_f64();
  switch (type) {
    case records::PresetType::Energy:
      return std::pair{std::string("energy"), value};
    case records::PresetType::Soc:
      return std::pair{std::string("soc"), value};
    // Money is turned into the energy it buys: 50000 at a price of 2500 per kWh gives ("energy",
    // 20.0).
    case records::PresetType::Amount: {
      const double price = product_price.to_f64();
      // Dividing by a zero price would give an infinite limit, and by a negative one a negative
      // limit, so neither is computed.
      if (price > 0) {
        const double energy = value / price;
        charging_log()->info("Amount preset {} sum converted to Energy limit {:.3f} kWh (product price: {} sum/kWh)",
                             value, energy, price);
        return std::pair{std::string("energy"), energy};
      }
      charging_log()->warn("Amount preset but product price is 0, cannot set energy limit");
      return std::nullopt;
    }
    // A volume has no counterpart among the limits sent, so such a preset sets none.
    case records::PresetType::Volume:
      break;
  }
  return std::nullopt;
}

Result<records::OrderEntity> create_ev_order(const database::DataStore& store, const std::string& device_id,
                                             const records::NozzleEntity& nozzle, records::PresetType preset_type,
                                             const Decimal& preset_value, const types::UtcTime& now,
                                             const std::optional<std::string>& comment) {
  return store.in_transaction([&](SQLite::Database& tx) -> Result<records::OrderEntity> {
    return insert_ev_order(database::Conn(tx), device_id, nozzle, preset_type, preset_value, now, comment);
  });
}

// Writes order, line and fuelling order in that sequence, since each later row is built from the
// saved one before it. An error after the first insert leaves rows on `conn`, so the caller must
// not commit then.
Result<records::OrderEntity> insert_ev_order(const database::Conn& conn, const std::string& device_id,
                                             const records::NozzleEntity& nozzle, records::PresetType preset_type,
                                             const Decimal& preset_value, const types::UtcTime& now,
                                             const std::optional<std::string>& comment) {
  // Comes before the first write, so a nozzle refused here leaves no row behind.
  auto product = DORVANT_TRY(require_tank_product(nozzle));
  auto entity = new_order_entity(device_id, records::OrderType::SaleDispenser, now);
  if (comment) entity.comment = comment;
  auto row = DORVANT_TRY(repo::insert_order(conn, entity));
  records::OrderItemEntity line;
  line.order_id = row.id;
  line.product = product;
  // The sale price is copied into the line, and again into the preset below, so both rows carry
  // the price of this moment.
  line.price = product.sale_price;
  auto saved = repo::save_order_item(conn, std::move(line), now);
  if (!saved)
    return std::unexpected(AppError::Dispenser("Error on save EV order item: " + types::fmt_app_error(saved.error())));
  const repo::FuelingPreset preset{nozzle.id.value_or(""), preset_type,  preset_value,
                                   product.sale_price,     std::nullopt, std::nullopt};
  saved->fueling_order = DORVANT_TRY(repo::insert_ev_fueling_order(conn, *saved, preset, now));
  // Built from the saved rows, with the fuelling order hung on its line, so the ids in the result
  // are those of the database.
  return repo::order_entity_from_row(conn, std::move(row), {std::move(*saved)});
}

Result<records::OrderEntity> start_ev_charging(const EvEnv& env, const std::string& device_id,
                                               const records::EvStartChargingDTO& dto) {
  // Refusals from here down to the product check leave nothing to undo, because no order exists
  // yet.
  const auto charger = DORVANT_TRY(require_ev_charger(env, dto.dispenser_id));
  const auto nozzle = std::ranges::find_if(charger.nozzles, [&](const auto& n) { return n.id == dto.nozzle_id; });
  if (nozzle == charger.nozzles.end()) return std::unexpected(AppError::Dispenser("Nozzle/connector not found"));
  if (!nozzle->csms_connector_id) return std::unexpected(AppError::Dispenser("Nozzle has no CSMS connector linked"));
  // Product and price are reached through the connector's tank, so electricity needs one too; the
  // text asks the operator to set up a virtual tank for it.
  if (!nozzle->tank || !nozzle->tank->product) {
    return std::unexpected(AppError::Dispenser(
        "У коннектора нет привязанного резервуара с продуктом. Настройте виртуальный резервуар электроэнергии."));
  }
  const Decimal price = nozzle->tank->product->sale_price;
  auto order =
      DORVANT_TRY(create_ev_order(*env.store, device_id, *nozzle, dto.preset_type, dto.preset_value, env.now()));
  if (!order.id) return std::unexpected(AppError::Dispenser("Order has no ID"));
  // This id ties the parts together: the in-flight mark, the active list, any rollback and the
  // external_order_id sent to the service. `in_flight` lives until the function returns, so
  // settling an unknown start happens under it as well.
  const std::string order_id = *order.id;
  // Until the start has its answer, the charge is not ended, stopped or closed.
  const EvStartInFlight in_flight(order_id, dto.nozzle_id);
  charging_log()->info("EV charging order created: order_id={}, nozzle_id={}, preset={}/{}, product_price={}", order_id,
                       dto.nozzle_id, types::enum_name(dto.preset_type), dto.preset_value.to_string(),
                       price.to_string());
  // Listed before the service is asked, so that work arriving for the session while the reply is
  // awaited can find the order.
  insert_active_order(*env.active, order);
  env.emit_event(records::kHubEventName, records::hub_event_json(records::HubEvent{records::hub::ActiveOrder{order}}));

  const auto limit = ev_charge_limit(dto.preset_type, dto.preset_value, price);
  const auto client = require_csms_client(env);
  // Not a DORVANT_TRY: returning straight away would skip the rollback and leave an order listed
  // for a charge nobody asked for.
  if (!client) {
    rollback_ev_order(env, order_id);
    return std::unexpected(client.error());
  }
  records::CsmsRemoteStartRequest request;
  request.id_tag = dto.id_tag.value_or(std::string(kDefaultIdTag));
  request.connector_id = nozzle->csms_connector_id;
  if (limit) {
    request.limit_type = limit->first;
    request.limit_value = limit->second;
  }
  // look_up_order_session finds the session by this id when the reply leaves the outcome open.
  request.external_order_id = order_id;
  // Filled in by remote_start across its attempts; the last reply alone cannot tell that an
  // earlier attempt timed out.
  csms::RetryTrace trace;
  auto reply = (*client)->remote_start(charger.charge_point_id, request, env.waits(), &trace);
  // A refusal arrives as a successful reply with this status. A reply without data, or with
  // another status, counts as accepted.
  const bool rejected = reply && reply->data && reply->data->status == "Rejected";
  // Must stay ahead of the two plain failures below, which cancel the order at once. An accepted
  // reply skips this branch even when an earlier attempt timed out, as the start is then known to
  // be taken.
  if ((!reply || rejected) && trace.outcome_unknown) {
    // A time-out is no refusal: a repeat the service refuses ("connector charging") may be the
    // first attempt's own session.
    const auto refusal =
        !reply ? reply.error().display() : reply->data->message.value_or("Станция отклонила запуск зарядки");
    return settle_unknown_start(env, **client, charger, *nozzle, order, refusal);
  }
  // No attempt is in doubt here, so no session can belong to the order and it is cancelled without
  // asking.
  if (!reply) {
    charging_log()->error("CSMS remote start failed for order {}: {}", order_id, reply.error().display());
    rollback_ev_order(env, order_id);
    return std::unexpected(AppError::Dispenser(reply.error().display()));
  }
  if (rejected) {
    charging_log()->warn("CSMS rejected remote start for order {}: {}", order_id, debug_message(reply->data->message));
    rollback_ev_order(env, order_id);
    return std::unexpected(AppError::Dispenser(reply->data->message.value_or("Станция отклонила запуск зарядки")));
  }
  if (reply->data)
    charging_log()->info("CSMS remote start accepted for order {}: status={}", order_id, reply->data->status);
  // Accepted does not mean charging: the order has no transaction id yet and gets one when its
  // session is tied to it.
  return order;
}

// Each source is asked only when the one before it held no transaction. Success means that a stop
// was accepted or that the waiting charges were ended; the order of a running session stays open
// until it is billed.
Result<void> stop_ev_charging(const EvEnv& env, const std::string& dispenser_id) {
  const auto charger = DORVANT_TRY(require_ev_charger(env, dispenser_id));
  std::vector<std::string> nozzle_ids;
  for (const auto& n : charger.nozzles)
    if (n.id) nozzle_ids.push_back(*n.id);

  std::optional<std::int32_t> transaction;
  if (auto held = running_line(env.active->copy(), nozzle_ids)) {
    charging_log()->info("EV stop: found transaction {} in memory for nozzle {}", held->first, held->second);
    transaction = held->first;
  } else {
    charging_log()->info("EV stop: not found in memory, checking DB...");
    // A failed read of the database ends the stop with that error; the service is not asked
    // instead.
    const auto open = DORVANT_TRY(fetch_active_orders(*env.store, env.now()));
    if (auto stored = running_line(open, nozzle_ids)) {
      charging_log()->info("EV stop: found transaction {} in DB for nozzle {}", stored->first, stored->second);
      transaction = stored->first;
    }
  }
  if (!transaction) {
    charging_log()->info("EV stop: not found in DB, querying CSMS API...");
    const auto client = DORVANT_TRY(require_csms_client(env));
    for (const auto& nozzle : charger.nozzles) {
      if (!nozzle.csms_connector_id) continue;
      auto active = client->active_transaction(charger.charge_point_id, *nozzle.csms_connector_id);
      // One connector that cannot be read does not end the search, as the charge may be running on
      // the next.
      if (!active) {
        charging_log()->warn("EV stop: failed to query CSMS for connector {}: {}", *nozzle.csms_connector_id,
                             active.error().display());
        continue;
      }
      // A reply without data means that nothing runs on this connector.
      if (!active->data) continue;
      charging_log()->info("EV stop: found active transaction {} on CSMS connector {}", active->data->id,
                           *nozzle.csms_connector_id);
      // Taken whatever order it runs under, so a session the till has no line for can be stopped
      // too.
      transaction = active->data->id;
      break;
    }
    // Tested after the search, so a session already running can be stopped even during a start,
    // and before the settling, which could otherwise end at 0 kWh a charge whose start is still
    // being answered.
    if (!transaction && ev_start_in_flight_on(nozzle_ids)) {
      // Nothing runs yet, and the till's own start waits for its answer: its session may begin.
      charging_log()->warn("EV stop refused: a remote start on charger {} waits for its answer",
                           charger.charge_point_id);
      return std::unexpected(AppError::Dispenser(std::string(kEvStartInFlight)));
    }
    if (!transaction) {
      const auto untied = settle_untied_charges(env, *client, nozzle_ids);
      // Success without any stop sent, since no session was running.
      if (untied.all_ended) return {};
      transaction = untied.transaction;
    }
    // Reached when settling neither ended every charge nor found one running; the text says there
    // is no active charge to stop.
    if (!transaction) return std::unexpected(AppError::Dispenser("Нет активной зарядки для остановки"));
  }

  // Fetched here again because a transaction found in memory or in the database came without a
  // client.
  const auto client = DORVANT_TRY(require_csms_client(env));
  if (auto stopped = client->remote_stop(charger.charge_point_id, *transaction, env.waits())) {
    charging_log()->info("CSMS remote stop sent for transaction {}", *transaction);
    return {};
  } else {
    charging_log()->warn("CSMS remote_stop failed for transaction {}: {} — trying force_stop", *transaction,
                         stopped.error().display());
  }
  // Needs the transaction alone and no charge point, so it is the fallback when the remote stop
  // fails.
  auto forced = client->force_stop(*transaction);
  if (forced) {
    charging_log()->info("CSMS force_stop_transaction succeeded for transaction {}", *transaction);
    return {};
  }
  // The operator gets the error of the forced stop; the one from the remote stop stays in the log.
  charging_log()->error("CSMS force_stop also failed for transaction {}: {}", *transaction, forced.error().display());
  return std::unexpected(AppError::Dispenser(
      "Зарядная станция не подключена и не удалось принудительно остановить транзакцию: " + forced.error().display()));
}

}  // namespace dorvant::usecases
