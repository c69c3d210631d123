#include "usecases/ev/ev_sessions.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "records/hub_event.hpp"
#include "usecases/ev/ev_charge_checks.hpp"
#include "usecases/ev/ev_charging.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/ev/ev_order_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/json_double.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

constexpr std::uint32_t kRecoveryPageSize = 100;
// A service that reports more pages than this is read no further.
constexpr std::uint64_t kRecoveryPageLimit = 10'000;

auto ev_log() { return usecases_logger("dorvant_lib::csms::charging"); }

// A double as an exact decimal; 0 for a value that is not finite or out of range.
Decimal ev_decimal(double value) { return types::decimal_from_f64(value).value_or(Decimal()); }

// A charge's cost at its line's price; a product past the decimal's range is refused.
Result<Decimal> ev_line_cost(const Decimal& volume, const Decimal& price) {
  try {
    return volume * price;
  } catch (const types::DecimalOverflow&) {
    return std::unexpected(types::AppError::Validation(error_codes::kDecimalOverflow));
  }
}

void emit_active_order(const EvEmit& emit, const records::OrderEntity& order) {
  if (emit) emit(records::kHubEventName, records::hub_event_json(records::HubEvent{records::hub::ActiveOrder{order}}));
}

std::string dispenser_error_text(std::string_view text) {
  return types::fmt_app_error(types::AppError::Dispenser(std::string(text)));
}

// A running charge whose transaction the till has not heard of.
bool untied_open_line(const records::OrderItemEntity& line) {
  return line.fueling_order && !line.fueling_order->csms_transaction_id && !line.fueling_order->d_move;
}

// The charger's bounds of a nozzle's charges, as stored (none known: no bound but the meter's).
EvFigureBounds stored_ev_bounds(const database::DataStore& store, const std::string& nozzle_id) {
  auto lease = store.acquire();
  if (!lease) return {};
  const auto row = repo::find_ev_connector(database::Conn(lease->db()), nozzle_id);
  if (!row || !*row) return {};
  return EvFigureBounds{(*row)->max_power_kw, (*row)->session_limit_kwh};
}

// "ev_charging_notice": the notice about the order's charge as a code with its figures, which the
// screen words in its language, what became of it (`outcome`: "charge_held", "reading_not_taken"
// or none), and the words the log keeps (`message`).
void emit_charge_notice(const EvEmit& emit, const std::string& order_id, const EvChargeNotice& notice,
                        std::string_view outcome, const std::string& message) {
  if (!emit) return;
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("code");
  w.string(notice.code);
  w.key("figures");
  w.begin_object();
  for (const auto& [name, value] : notice.figures) {
    w.key(name);
    w.number(value);
  }
  w.end_object();
  w.key("message");
  w.string(message);
  w.key("order_id");
  w.string(order_id);
  if (!outcome.empty()) {
    w.key("outcome");
    w.string(outcome);
  }
  w.end_object();
  emit(kEvChargeNoticeEvent, out);
}

// The end of a charge left unbilled because the service's figure cannot be true: logged, kept with
// its words for the operator (the close and the deletion read them), and told to the front end.
// The order's rows are not touched.
void hold_charge_end(const database::DataStore& store, const EvEmit& emit, repo::EvChargeHold hold,
                     const EvChargeNotice& notice, const types::UtcTime& now) {
  hold.message += ". Зарядка не оплачена по этому показанию и задержана для проверки оператором";
  ev_log()->error("EV charge of order {} (txn {}) not billed: {}", hold.order_id, hold.transaction_id.value_or(0),
                  hold.message);
  const auto kept = store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    return repo::keep_ev_charge_hold(database::Conn(tx), hold, database::datetime_to_text(now));
  });
  if (!kept)
    ev_log()->error("EV charge hold of order {} not kept: {}", hold.order_id, types::fmt_app_error(kept.error()));
  emit_charge_notice(emit, hold.order_id, notice, "charge_held", hold.message);
}

// Runs `work` on the order's lane (inline without a charging-service link).
void on_order_lane(const EvEnv& env, const std::string& order_id, const std::function<void()>& work) {
  if (env.csms) {
    env.csms->lanes().run(order_id, work);
  } else {
    work();
  }
}

// The transaction written into the till's entry of the order: on the fuelling order
// `fueling_order_id`, or on every fuelling line when none is named.
void patch_held_transaction(station::ActiveOrders& active, const std::string& order_id,
                            const std::optional<std::string>& fueling_order_id, std::int32_t transaction_id) {
  active.with([&](auto& orders) {
    const auto held = std::ranges::find_if(orders, [&](const auto& o) { return o.id == order_id; });
    if (held == orders.end()) return;
    for (auto& l : held->items) {
      if (l.fueling_order && (!fueling_order_id || l.fueling_order->id == fueling_order_id))
        l.fueling_order->csms_transaction_id = transaction_id;
    }
  });
}

// The order a transaction event names.
std::optional<std::string> event_order_id(const records::CsmsEvent& event) {
  namespace ev = records::csms_event;
  if (const auto* started = std::get_if<ev::TransactionStarted>(&event)) return started->external_order_id;
  if (const auto* stopped = std::get_if<ev::TransactionStopped>(&event)) return stopped->external_order_id;
  if (const auto* meter = std::get_if<ev::MeterValuesReceived>(&event)) return meter->external_order_id;
  return std::nullopt;
}

// The dispenser that holds a nozzle, through the nozzle index and the dispensers in memory.
std::optional<records::DispenserEntity> dispenser_of_nozzle(const EvEnv& env, const std::string& nozzle_id) {
  if (!env.nozzles || !env.dispensers) return std::nullopt;
  const auto dispenser_id = env.nozzles->with([&](const auto& index) -> std::optional<std::string> {
    const auto found = index.find(nozzle_id);
    if (found == index.end()) return std::nullopt;
    return found->second;
  });
  if (!dispenser_id) return std::nullopt;
  return env.dispensers->get(*dispenser_id);
}

// The charge point behind a nozzle.
std::optional<std::string> charge_point_of_nozzle(const EvEnv& env, const std::string& nozzle_id) {
  const auto dispenser = dispenser_of_nozzle(env, nozzle_id);
  if (!dispenser) return std::nullopt;
  return dispenser->csms_charge_point_id;
}

// True when the nozzle is a connector of an EV charger.
bool ev_connector(const EvEnv& env, const std::string& nozzle_id) {
  const auto dispenser = dispenser_of_nozzle(env, nozzle_id);
  return dispenser && dispenser->dispenser_type == records::DispenserType::EvCharger;
}

// Asks the service to stop the session that reached its preset; one request in flight per order.
void send_auto_stop(const EvEnv& env, const std::string& order_id, const records::FuelingOrderEntity& fo) {
  if (!fo.csms_transaction_id) return;
  const auto charge_point = charge_point_of_nozzle(env, fo.nozzle_id);
  if (!charge_point) {
    ev_log()->warn("DRVT auto-stop: could not find charge_point_id for nozzle {}", fo.nozzle_id);
    return;
  }
  const auto client = env.client();
  if (!client) {
    ev_log()->error("DRVT auto-stop: CSMS client not available: {}", dispenser_error_text("CSMS клиент не подключён"));
    return;
  }
  if (env.csms && !env.csms->begin_auto_stop(order_id)) return;
  const auto transaction = *fo.csms_transaction_id;
  auto job = [env, client, order_id, transaction, cp = *charge_point] {
    auto sent = client->remote_stop(cp, transaction, env.waits());
    if (sent) {
      ev_log()->info("DRVT auto-stop: sent RemoteStop for tx {} (order {})", transaction, order_id);
    } else {
      ev_log()->error("DRVT auto-stop: failed to send RemoteStop for tx {}: {}", transaction, sent.error().display());
    }
    if (env.csms) env.csms->end_auto_stop(order_id);
  };
  if (!env.spawn) {
    job();
  } else if (!env.spawn(std::move(job))) {
    // The service's lane holds as many calls as it may: the next meter value asks again.
    ev_log()->warn("DRVT auto-stop: charging service busy, RemoteStop for tx {} (order {}) asked again later",
                   transaction, order_id);
    if (env.csms) env.csms->end_auto_stop(order_id);
  }
}

// The "ev_charging_update" payload, members by name.
std::string charging_update_json(const std::string& order_id, std::optional<double> energy_kwh,
                                 std::optional<double> live_cost, std::optional<double> power_kw,
                                 std::optional<std::int32_t> soc_percent) {
  std::string out;
  types::JsonWriter w(out);
  const auto number_or_null = [&w](std::optional<double> v) {
    if (v) {
      w.number(*v);
    } else {
      w.null();
    }
  };
  w.begin_object();
  w.key("energy_kwh");
  number_or_null(energy_kwh);
  w.key("live_cost");
  number_or_null(live_cost);
  w.key("order_id");
  w.string(order_id);
  w.key("power_kw");
  number_or_null(power_kw);
  w.key("soc_percent");
  if (soc_percent) {
    w.integer(static_cast<std::int64_t>(*soc_percent));
  } else {
    w.null();
  }
  w.end_object();
  return out;
}

// A session the service began for a till order whose charge had already been ended (at 0 kWh),
// cancelled or closed: an order of its own, made from the session (the order's connector, energy
// preset and line price, the session's transaction on its running charge), its comment saying so;
// the operator told in words. Its events then go to it.
// The order and its tie to the session are one write, the order of its own looked for again within
// it: so a session has one order of its own whatever stops the core or comes twice. (Written
// apart, a core stopped between the two left an open order no session would ever reach, and the
// session's next event, finding none tied to it, had another made.)
Result<std::string> open_stray_session_order(const EvEnv& env, const records::OrderEntity& order,
                                             const repo::EvOrderLine& line, std::int32_t transaction_id) {
  const auto dispenser = dispenser_of_nozzle(env, line.nozzle_id);
  if (!dispenser) return std::unexpected(types::AppError::Dispenser("Nozzle/connector not found"));
  const auto nozzle = std::ranges::find_if(dispenser->nozzles, [&](const auto& n) { return n.id == line.nozzle_id; });
  if (nozzle == dispenser->nozzles.end() || !nozzle->tank || !nozzle->tank->product)
    return std::unexpected(types::AppError::Dispenser("Nozzle/connector not found"));
  // The till's price of the start, whatever the product's price is now.
  auto priced = *nozzle;
  priced.tank->product->sale_price = line.price;
  const auto order_id = order.id.value_or("");
  const std::string note = "Сессия станции " + std::to_string(transaction_id) + " заказа " + order_id +
                           ", начатая после того, как зарядка заказа была завершена или отменена";
  const auto now = env.now();
  std::optional<std::string> made_before;
  auto own = DORVANT_TRY(env.store->in_transaction([&](SQLite::Database& tx) -> Result<records::OrderEntity> {
    const database::Conn conn(tx);
    made_before = DORVANT_TRY(repo::own_order_of_ev_session(conn, transaction_id, order_id));
    if (made_before) return records::OrderEntity{};
    auto made = DORVANT_TRY(
        insert_ev_order(conn, order.device_id, priced, records::PresetType::Energy, line.preset_kwh, now, note));
    auto* charge = made.items.empty() ? nullptr : &made.items.front().fueling_order;
    if (!charge || !*charge || !(*charge)->id ||
        !DORVANT_TRY(repo::tie_ev_transaction(conn, *(*charge)->id, transaction_id, database::datetime_to_text(now))))
      return std::unexpected(types::AppError::Dispenser("Error on save EV order item: the charge changed meanwhile"));
    (*charge)->csms_transaction_id = transaction_id;
    return made;
  }));
  if (made_before) return *made_before;
  const auto own_id = own.id.value_or("");
  if (auto reloaded = repo::find_order_by_id(*env.store, own_id, now)) own = std::move(*reloaded);
  insert_active_order(*env.active, own);
  emit_active_order(env.emit, own);
  ev_log()->warn("EV session {} began for order {} after its charge was ended or cancelled: billed as order {}",
                 transaction_id, order_id, own_id);
  const EvChargeNotice notice{"session_after_end",
                              {},
                              "Станция начала зарядку по заказу, который уже был завершён или отменён. Сессия учтена "
                              "отдельным заказом: примите оплату за него"};
  emit_charge_notice(env.emit, own_id, notice, {}, notice.words);
  return own_id;
}

// The order that takes a session's events: the order the session names while one of its lines
// carries the transaction or its charge still waits for a session (or it is no EV order of this
// till); else the order made of its own for the session; else (the named order's charge was ended
// at 0, cancelled or closed before the session began) one made now, when `may_open`.
Result<std::string> session_order(const EvEnv& env, const std::string& order_id, std::int32_t transaction_id,
                                  bool may_open) {
  const auto order = repo::find_order_by_id(*env.store, order_id, env.now());
  if (!order) return order_id;
  const bool carries = std::ranges::any_of(order->items, [&](const auto& l) {
    return l.fueling_order && l.fueling_order->csms_transaction_id == transaction_id;
  });
  if (carries) return order_id;
  if (!order->d_move && !order->deleted_at && std::ranges::any_of(order->items, untied_open_line)) return order_id;
  std::optional<std::string> own;
  {
    auto lease = DORVANT_TRY(env.store->acquire());
    own = DORVANT_TRY(repo::own_order_of_ev_session(database::Conn(lease.db()), transaction_id, order_id));
  }
  if (own) return *own;
  if (!may_open) return order_id;
  std::optional<repo::EvOrderLine> line;
  {
    auto lease = DORVANT_TRY(env.store->acquire());
    line = DORVANT_TRY(repo::find_untied_ev_line(database::Conn(lease.db()), order_id));
  }
  if (!line || !ev_connector(env, line->nozzle_id)) return order_id;
  return open_stray_session_order(env, *order, *line, transaction_id);
}

// The transaction an event names (a meter value names none).
std::optional<std::int32_t> event_transaction(const records::CsmsEvent& event) {
  namespace ev = records::csms_event;
  if (const auto* started = std::get_if<ev::TransactionStarted>(&event)) return started->transaction_id;
  if (const auto* stopped = std::get_if<ev::TransactionStopped>(&event)) return stopped->transaction_id;
  return std::nullopt;
}

void handle_order_event(const EvEnv& env, const std::string& named_order, const records::CsmsEvent& event) {
  namespace ev = records::csms_event;
  std::string order_id = named_order;
  if (const auto transaction = event_transaction(event)) {
    // A session that ended having delivered nothing needs no order of its own.
    const auto* stopped = std::get_if<ev::TransactionStopped>(&event);
    const bool may_open = !stopped || stopped->energy_consumed_kwh != 0;
    if (auto target = session_order(env, named_order, *transaction, may_open)) {
      order_id = std::move(*target);
    } else {
      ev_log()->error("EV session {} of order {} not placed: {}", *transaction, named_order,
                      types::fmt_app_error(target.error()));
    }
  }
  if (const auto* started = std::get_if<ev::TransactionStarted>(&event)) {
    if (auto done = link_transaction_to_order(env, order_id, started->transaction_id); !done)
      ev_log()->error("Failed to handle TransactionStarted: {}", types::fmt_app_error(done.error()));
  } else if (const auto* stopped = std::get_if<ev::TransactionStopped>(&event)) {
    ev_log()->info("EV TransactionStopped: order={}, energy={}kWh", order_id,
                   types::plain_double_text(stopped->energy_consumed_kwh));
    auto done = finalize_ev_charge(*env.store, *env.active, env.emit, order_id, stopped->transaction_id,
                                   stopped->energy_consumed_kwh, stopped->total_cost, env.now());
    if (!done) ev_log()->error("Failed to handle TransactionStopped: {}", types::fmt_app_error(done.error()));
  } else if (const auto* meter = std::get_if<ev::MeterValuesReceived>(&event)) {
    const auto per_thousand = [](std::optional<double> v) -> std::optional<double> {
      return v ? std::optional<double>(*v / 1000.0) : std::nullopt;
    };
    const std::optional<std::int32_t> soc = meter->soc ? std::optional(soc_percent_of(*meter->soc)) : std::nullopt;
    if (auto done = handle_meter_values(env, order_id, per_thousand(meter->energy_consumed_wh),
                                        per_thousand(meter->power_w), soc);
        !done) {
      ev_log()->error("Failed to handle MeterValues: {}", types::fmt_app_error(done.error()));
    }
  }
}

// One session the till's open orders still wait for: a running charge with its transaction, or
// a running charge on an EV connector whose transaction the till never heard (none: the session
// is looked up by the order's id, the `external_order_id` of its remote start).
struct OrphanedSession {
  std::string order_id;
  std::string fueling_order_id;
  std::optional<std::int32_t> transaction_id;
  double recorded_kwh = 0;
  types::UtcTime began;
};

std::vector<OrphanedSession> orphaned_sessions(const EvEnv& env, const std::vector<records::OrderEntity>& orders) {
  std::vector<OrphanedSession> out;
  for (const auto& order : orders) {
    for (const auto& line : order.items) {
      const auto& fo = line.fueling_order;
      if (!fo || fo->d_move) continue;
      if (!fo->csms_transaction_id && (!order.id || !ev_connector(env, fo->nozzle_id))) continue;
      out.push_back({order.id.value_or(""), fo->id.value_or(""), fo->csms_transaction_id, fo->energy_kwh.value_or(0.0),
                     fo->d_created});
    }
  }
  return out;
}

// The service's sessions the recovery looks for, by transaction and by the order they were
// started for (the first listed for an order).
struct FoundSessions {
  std::map<std::int32_t, records::CsmsTransaction> by_id;
  std::map<std::string, records::CsmsTransaction> by_order;

  const records::CsmsTransaction* find(const OrphanedSession& s) const {
    if (s.transaction_id) {
      const auto it = by_id.find(*s.transaction_id);
      return it == by_id.end() ? nullptr : &it->second;
    }
    const auto it = by_order.find(s.order_id);
    return it == by_order.end() ? nullptr : &it->second;
  }
};

// Every page of the service's transactions until each wanted one is found; the error of the
// first page that cannot be read.
std::expected<FoundSessions, csms::CsmsError> find_transactions(const csms::CsmsClient& client,
                                                                const std::vector<OrphanedSession>& sessions,
                                                                const std::vector<std::string>& ended_orders,
                                                                const std::vector<repo::EvGuessedEnd>& guesses) {
  FoundSessions found;
  std::set<std::int32_t> asked_ids;
  for (const auto& g : guesses) asked_ids.insert(g.transaction_id);
  std::set<std::string> asked_orders(ended_orders.begin(), ended_orders.end());
  for (const auto& s : sessions) {
    if (s.transaction_id) {
      asked_ids.insert(*s.transaction_id);
    } else {
      asked_orders.insert(s.order_id);
    }
  }
  for (std::uint64_t page = 1; page <= kRecoveryPageLimit; ++page) {
    auto read = client.transactions_page(page, kRecoveryPageSize);
    if (!read) return std::unexpected(std::move(read.error()));
    for (auto& t : read->items) {
      if (t.external_order_id && asked_orders.contains(*t.external_order_id))
        found.by_order.emplace(*t.external_order_id, t);
      if (asked_ids.contains(t.id)) found.by_id.emplace(t.id, std::move(t));
    }
    const bool all_found = found.by_id.size() >= asked_ids.size() && found.by_order.size() >= asked_orders.size();
    if (all_found || read->items.empty() || page >= read->total_pages) break;
  }
  return found;
}

// The starts in flight: order id → nozzle id.
struct StartsInFlight {
  std::mutex mutex;
  std::map<std::string, std::string> nozzles;
};
StartsInFlight& starts_in_flight() {
  static StartsInFlight starts;
  return starts;
}

}  // namespace

EvStartInFlight::EvStartInFlight(std::string order_id, std::string nozzle_id) : order_id_(std::move(order_id)) {
  std::lock_guard lock(starts_in_flight().mutex);
  starts_in_flight().nozzles[order_id_] = std::move(nozzle_id);
}

EvStartInFlight::~EvStartInFlight() {
  std::lock_guard lock(starts_in_flight().mutex);
  starts_in_flight().nozzles.erase(order_id_);
}

bool ev_start_in_flight(const std::string& order_id) {
  std::lock_guard lock(starts_in_flight().mutex);
  return starts_in_flight().nozzles.contains(order_id);
}

bool ev_start_in_flight_on(const std::vector<std::string>& nozzle_ids) {
  std::lock_guard lock(starts_in_flight().mutex);
  return std::ranges::any_of(starts_in_flight().nozzles, [&](const auto& entry) {
    return std::ranges::find(nozzle_ids, entry.second) != nozzle_ids.end();
  });
}

Result<bool> tie_running_session(const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit,
                                 const std::string& order_id, std::int32_t transaction_id, const types::UtcTime& now) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  if (order.d_move || order.deleted_at) return false;
  const auto line = std::ranges::find_if(order.items, untied_open_line);
  if (line == order.items.end() || !line->fueling_order->id) return false;
  const auto& fo_id = *line->fueling_order->id;
  const bool tied = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<bool> {
    return repo::tie_ev_transaction(database::Conn(tx), fo_id, transaction_id, database::datetime_to_text(now));
  }));
  if (!tied) return false;
  patch_held_transaction(active, order_id, fo_id, transaction_id);
  if (auto reloaded = repo::find_order_by_id(store, order_id, now)) emit_active_order(emit, *reloaded);
  return true;
}

Result<bool> end_unstarted_charge(const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit,
                                  const std::string& order_id, const EvChargeNotice& notice,
                                  const types::UtcTime& now) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  if (order.d_move || order.deleted_at) return false;
  const auto line = std::ranges::find_if(order.items, untied_open_line);
  if (line == order.items.end() || !line->fueling_order->id) return false;
  const repo::EvUnstartedEnd end{*line->fueling_order->id, line->id.value_or(""), order_id, now,
                                 database::datetime_to_text(now)};
  const bool ended = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) -> Result<bool> { return repo::end_unstarted_ev_charge(database::Conn(tx), end); }));
  if (!ended) return false;
  ev_log()->warn("EV charge of order {} ended at 0 kWh: {}", order_id, notice.words);
  const auto reloaded = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  replace_active_order(active, reloaded);
  emit_active_order(emit, reloaded);
  emit_charge_notice(emit, order_id, notice, {}, notice.words);
  return true;
}

Result<std::vector<SettledEvHold>> settle_held_ev_charges(const database::DataStore& store,
                                                          station::ActiveOrders& active, const EvEmit& emit,
                                                          const std::string& order_id, EvSettleAt at,
                                                          const types::UtcTime& now) {
  std::vector<repo::EvChargeHold> holds;
  {
    auto lease = DORVANT_TRY(store.acquire());
    holds = DORVANT_TRY(repo::open_ev_charge_holds(database::Conn(lease.db()), order_id));
  }
  const auto order = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  std::vector<SettledEvHold> settled;
  if (!order.d_move && !order.deleted_at) {
    for (const auto& hold : holds) {
      const auto line = std::ranges::find_if(order.items, [&](const auto& l) {
        return l.fueling_order && l.fueling_order->id == hold.fueling_order_id && !l.fueling_order->d_move;
      });
      if (line == order.items.end()) continue;
      const double kwh = at == EvSettleAt::Zero ? 0.0 : line->fueling_order->energy_kwh.value_or(0.0);
      const Decimal volume = ev_decimal(kwh);
      const Decimal cost = DORVANT_TRY(ev_line_cost(volume, line->price));
      const repo::EvHoldSettle write{
          hold.fueling_order_id,          line->id.value_or(""), order_id, kwh, volume, cost, now,
          database::datetime_to_text(now)};
      const bool written = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<bool> {
        return repo::settle_ev_charge_hold(database::Conn(tx), write);
      }));
      if (!written) continue;
      ev_log()->warn("EV charge {} of order {} (txn {}) settled at {} kWh, the service's {} kWh refused",
                     hold.fueling_order_id, order_id, hold.transaction_id.value_or(0), kwh,
                     hold.energy_kwh.value_or(0.0));
      settled.push_back({order_id, hold.fueling_order_id, hold.transaction_id, hold.energy_kwh, kwh, cost});
    }
  }
  if (settled.empty()) return std::unexpected(types::AppError::Validation(std::string(kEvNotHeld)));
  const auto reloaded = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  replace_active_order(active, reloaded);
  emit_active_order(emit, reloaded);
  return settled;
}

Result<std::vector<records::EvHeldCharge>> held_ev_charges(const database::DataStore& store) {
  std::vector<repo::EvHeldChargeRow> rows;
  {
    auto lease = DORVANT_TRY(store.acquire());
    rows = DORVANT_TRY(repo::open_held_ev_charges(database::Conn(lease.db())));
  }
  std::vector<records::EvHeldCharge> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    records::EvHeldCharge held;
    held.order_id = row.hold.order_id;
    held.fueling_order_id = row.hold.fueling_order_id;
    held.transaction_id = row.hold.transaction_id;
    held.refused_kwh = row.hold.energy_kwh;
    held.checked_kwh = row.checked_kwh.value_or(0.0);
    held.message = std::move(row.hold.message);
    held.figures = types::Json::object();
    const auto began = database::datetime_from_text(row.began_at);
    const auto held_at = database::datetime_from_text(row.held_at);
    if (row.hold.energy_kwh && began && held_at) {
      if (auto why = ev_energy_refusal(*row.hold.energy_kwh, row.checked_kwh, stored_ev_bounds(store, row.nozzle_id),
                                       *began, *held_at)) {
        held.code = why->code;
        for (const auto& [name, value] : why->figures) held.figures.set(name, value);
      }
    }
    out.push_back(std::move(held));
  }
  return out;
}

UntiedCharge settle_untied_charge(const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit,
                                  const csms::TransactionsClient& client, const std::string& order_id, bool end_if_free,
                                  const types::UtcTime& now) {
  const auto log = ev_log();
  const auto order = repo::find_order_by_id(store, order_id, now);
  if (!order) {
    log->error("EV charge of order {} not looked up: {}", order_id, types::fmt_app_error(order.error()));
    return UntiedCharge::Unknown;
  }
  if (order->d_move || order->deleted_at) return UntiedCharge::Settled;
  const auto line = std::ranges::find_if(order->items, untied_open_line);
  if (line == order->items.end()) return UntiedCharge::Settled;
  const auto& fo = *line->fueling_order;
  if (ev_start_in_flight(order_id)) {
    // Its start waits for the service's answer: the session may begin any moment.
    log->info("🔋 The remote start of order {} has no answer yet — the charge waits for it", order_id);
    return UntiedCharge::Waiting;
  }
  std::optional<repo::EvConnectorRow> charger;
  if (auto lease = store.acquire()) {
    if (auto row = repo::find_ev_connector(database::Conn(lease->db()), fo.nozzle_id); row) charger = std::move(*row);
  }
  const auto seen = look_up_order_session(client, charger ? charger->charge_point_id : std::string(),
                                          charger ? charger->connector_id : std::nullopt, order_id);
  if (!seen) {
    log->warn("⚠️ Cannot ask CSMS about the session of order {}: {}", order_id, seen.error().display());
    return UntiedCharge::Unknown;
  }
  if (seen->session && !seen->session->stopped_at) {
    const auto tied = tie_running_session(store, active, emit, order_id, seen->session->id, now);
    if (!tied) {
      log->error("❌ Failed to link session order={} txn={}: {}", order_id, seen->session->id,
                 types::fmt_app_error(tied.error()));
      return UntiedCharge::Unknown;
    }
    if (*tied) log->info("Linked CSMS transaction {} to DRVT order {}", seen->session->id, order_id);
    return UntiedCharge::Running;
  }
  if (seen->session) {
    const auto& t = *seen->session;
    const double energy = t.energy_consumed_wh ? *t.energy_consumed_wh / 1000.0 : 0.0;
    log->info("🔋 Recovering completed session: order={}, txn={}, energy={:.2f}kWh", order_id, t.id, energy);
    if (auto done = finalize_ev_charge(store, active, emit, order_id, t.id, energy, std::nullopt, now); !done) {
      log->error("❌ Failed to recover session order={} txn={}: {}", order_id, t.id, types::fmt_app_error(done.error()));
      return UntiedCharge::Unknown;
    }
    return UntiedCharge::Settled;
  }
  if (fo.energy_kwh && *fo.energy_kwh > 0) {
    // Its meter has moved: a session delivers to it, whatever the service's lists say yet.
    log->info("🔋 Charge of order {} has meter values but no CSMS session listed — will track via WS", order_id);
    return UntiedCharge::Waiting;
  }
  if (seen->connector_engaged) {
    // The charger is taken up (a car plugged in, the session starting) with no other session on
    // it: the till's own start, however long it has waited.
    log->info("🔋 Connector of order {} is taken up with no CSMS session listed yet — will track via WS", order_id);
    return UntiedCharge::Waiting;
  }
  const bool waited = now - fo.d_created >= ev_start_wait();
  if (!(end_if_free && seen->connector_free) && !waited) {
    log->info("🔋 No CSMS session listed yet for order={} — will track via WS", order_id);
    return UntiedCharge::Waiting;
  }
  const auto ended = end_unstarted_charge(
      store, active, emit, order_id, ev_unstarted_charge_notice(seen->connector_free && !waited, kEvStartWait), now);
  if (!ended) {
    log->error("❌ Failed to end the unstarted charge of order {}: {}", order_id, types::fmt_app_error(ended.error()));
    return UntiedCharge::Unknown;
  }
  return UntiedCharge::Settled;
}

std::int32_t soc_percent_of(double soc) {
  if (std::isnan(soc)) return 0;
  if (soc >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (soc <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(soc);
}

namespace {

// The service's own end of a charge the recovery finished on the till's figures, heard after the
// order was closed (paid) at them. The closed order keeps what it billed; the energy the session
// delivered past the line's billed count is billed once, as an order of its own at the line's
// price (its comment says what it is), and the guess is forgotten in the same transaction, so a
// repeated end, or one heard again after a restart, bills nothing more. An end at the billed
// count bills nothing more and forgets the guess; a figure that cannot be true (one below the
// till's own reading among them) is not taken and the guess is kept.
// An order deleted after the guess finished it bills nothing: the whole of what the session
// delivered is billed so, once.
Result<bool> bill_rest_of_guess(const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit,
                                const records::OrderEntity& order, const records::OrderItemEntity& line,
                                std::int32_t transaction_id, double energy_kwh, const types::UtcTime& now) {
  const bool deleted = order.deleted_at.has_value();
  const auto& fo = *line.fueling_order;
  const auto order_id = order.id.value_or("");
  {
    auto lease = DORVANT_TRY(store.acquire());
    if (!DORVANT_TRY(repo::ev_end_guessed(database::Conn(lease.db()), *fo.id, transaction_id))) return false;
  }
  if (auto why =
          ev_energy_refusal(energy_kwh, fo.energy_kwh, stored_ev_bounds(store, fo.nozzle_id), fo.d_created, now)) {
    ev_log()->warn("EV end of closed order {} (txn {}) not taken past the till's figures: {}", order_id, transaction_id,
                   why->words);
    return false;
  }
  const Decimal billed = deleted ? Decimal() : line.count;
  const Decimal delivered = ev_decimal(energy_kwh);
  Decimal rest;
  if (delivered > billed) {
    try {
      rest = delivered - billed;
    } catch (const types::DecimalOverflow&) {
      return std::unexpected(types::AppError::Validation(error_codes::kDecimalOverflow));
    }
  }
  const Decimal cost = DORVANT_TRY(ev_line_cost(rest, line.price));
  // The connector and the price of the closed line, whatever the product's price is now.
  records::NozzleEntity nozzle;
  nozzle.id = fo.nozzle_id;
  nozzle.tank.emplace();
  nozzle.tank->product = line.product;
  if (nozzle.tank->product) nozzle.tank->product->sale_price = line.price;
  const std::string note = deleted ? "Энергия сессии станции " + std::to_string(transaction_id) + " заказа " +
                                         order_id + ": станция завершила сессию после удаления заказа"
                                   : "Энергия сессии станции " + std::to_string(transaction_id) + " заказа " +
                                         order_id + " сверх оплаченных " + billed.to_string() +
                                         " кВт·ч: станция завершила сессию после закрытия заказа";
  bool forgotten = false;
  std::optional<std::string> own_id;
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    forgotten = DORVANT_TRY(deleted ? repo::forget_guessed_ev_end_of_deleted_order(conn, *fo.id, transaction_id)
                                    : repo::forget_guessed_ev_end_of_closed_order(conn, *fo.id, transaction_id));
    if (!forgotten || rest.signum() <= 0) return {};
    const auto own =
        DORVANT_TRY(insert_ev_order(conn, order.device_id, nozzle, records::PresetType::Energy, Decimal(), now, note));
    const auto& own_line = own.items.at(0);
    const repo::EvFinalWrite write{own_line.fueling_order->id.value_or(""),
                                   own_line.id.value_or(""),
                                   own.id.value_or(""),
                                   transaction_id,
                                   rest.to_f64(),
                                   rest,
                                   cost,
                                   now,
                                   database::datetime_to_text(now)};
    if (!DORVANT_TRY(repo::write_ev_final(conn, write)))
      return std::unexpected(types::AppError::Database("the rest of the charge was not written"));
    own_id = own.id;
    return {};
  }));
  if (!forgotten) return false;
  if (!own_id) {
    ev_log()->warn("EV end of closed order {} (txn {}) at {}kWh, the order billed {}kWh: nothing more to bill",
                   order_id, transaction_id, types::plain_double_text(energy_kwh), billed.to_string());
    return false;
  }
  const auto own = DORVANT_TRY(repo::find_order_by_id(store, *own_id, now));
  insert_active_order(active, own);
  emit_active_order(emit, own);
  ev_log()->warn(
      "EV end of closed order {} (txn {}) at {}kWh past the {}kWh it billed: {}kWh billed as order {}, "
      "cost={}",
      order_id, transaction_id, types::plain_double_text(energy_kwh), billed.to_string(), rest.to_string(), *own_id,
      cost.to_string());
  // A deleted order's session is told as one begun after its order was ended or cancelled.
  const EvChargeNotice notice =
      deleted ? EvChargeNotice{"session_after_end",
                               {},
                               "Станция начала зарядку по заказу, который уже был завершён или отменён. Сессия учтена "
                               "отдельным заказом: примите оплату за него"}
              : EvChargeNotice{"energy_after_close",
                               {{"energy_kwh", rest.to_f64()}},
                               "Станция завершила сессию уже закрытого заказа и отдала больше энергии, чем в нём "
                               "оплачено. Остаток учтён отдельным заказом: примите оплату за него"};
  emit_charge_notice(emit, *own_id, notice, {}, notice.words);
  return true;
}

}  // namespace

// The service's own end of a charge the recovery finished on the till's figures (the service
// listed no session of its transaction then, its lists lagging or the page short): every kWh the
// service delivered for the order is billed at the line's price, so the guess gives way to the
// service's figure while the order is open. A figure that cannot be true is not taken.
Result<bool> take_service_end_of_guess(const database::DataStore& store, station::ActiveOrders& active,
                                       const EvEmit& emit, const std::string& order_id,
                                       const records::OrderItemEntity& line, std::int32_t transaction_id,
                                       double energy_kwh, const types::UtcTime& now) {
  const auto& fo = *line.fueling_order;
  {
    auto lease = DORVANT_TRY(store.acquire());
    if (!DORVANT_TRY(repo::ev_end_guessed(database::Conn(lease.db()), *fo.id, transaction_id))) return false;
  }
  if (auto why =
          ev_energy_refusal(energy_kwh, fo.energy_kwh, stored_ev_bounds(store, fo.nozzle_id), fo.d_created, now)) {
    ev_log()->warn("EV end of order {} not taken over the till's figures: {}", order_id, why->words);
    return false;
  }
  const Decimal volume = ev_decimal(energy_kwh);
  const Decimal cost = DORVANT_TRY(ev_line_cost(volume, line.price));
  const repo::EvFinalWrite write{
      *fo.id, line.id.value_or(""),           order_id, transaction_id, energy_kwh, volume, cost,
      now,    database::datetime_to_text(now)};
  const bool rebilled = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) -> Result<bool> { return repo::rebill_guessed_ev_end(database::Conn(tx), write); }));
  if (!rebilled) {
    // The order may have been closed at the guess meanwhile: then the rest is billed on its own.
    const auto closed = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
    const auto kept = std::ranges::find_if(closed.items, [&](const auto& l) {
      return l.id == line.id && l.fueling_order && l.fueling_order->id == fo.id && l.fueling_order->d_move;
    });
    if (!closed.d_move || closed.deleted_at || kept == closed.items.end()) return false;
    return bill_rest_of_guess(store, active, emit, closed, *kept, transaction_id, energy_kwh, now);
  }
  const auto reloaded = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  replace_active_order(active, reloaded);
  emit_active_order(emit, reloaded);
  ev_log()->info("EV charge of order {} finished on the till's figures billed at the service's end: {}kWh, cost={}",
                 order_id, types::plain_double_text(energy_kwh), cost.to_string());
  return true;
}

Result<bool> finalize_ev_charge(const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit,
                                const std::string& order_id, std::int32_t transaction_id, double energy_kwh,
                                std::optional<double> total_cost, const types::UtcTime& now, bool guessed) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  if (order.deleted_at) {
    // Deleted after the recovery finished its charge on a guess (nothing was open then): the
    // session the service ended since delivered what no order bills now.
    if (guessed) return false;
    std::optional<records::OrderItemEntity> line;
    {
      auto lease = DORVANT_TRY(store.acquire());
      const database::Conn conn(lease.db());
      const auto line_id = DORVANT_TRY(repo::guessed_ev_line_of_deleted_order(conn, order_id, transaction_id));
      if (!line_id) return false;
      auto lines = DORVANT_TRY(repo::load_lines(conn, repo::lines_with_ids({*line_id}), now));
      if (lines.empty() || !lines.front().fueling_order || !lines.front().fueling_order->id) return false;
      line = std::move(lines.front());
    }
    return bill_rest_of_guess(store, active, emit, order, *line, transaction_id, energy_kwh, now);
  }
  auto line = std::ranges::find_if(order.items, [&](const auto& l) {
    return l.fueling_order && l.fueling_order->csms_transaction_id == transaction_id;
  });
  if (order.d_move) {
    // A closed order is never rewritten: only the service's end of a charge it was paid for at the
    // recovery's guess adds an order of its own for what the session delivered past it.
    if (guessed || line == order.items.end() || !line->fueling_order->id || !line->fueling_order->d_move) return false;
    return bill_rest_of_guess(store, active, emit, order, *line, transaction_id, energy_kwh, now);
  }
  // The order names this session (its events carry the order's id, the recovery found it under
  // that id) but no line carries the transaction: its start never reached the till (the event
  // stream was down when the service accepted it, or the core was killed before the remote start
  // answered). The order's open line without a transaction is then this session's, and is tied to
  // it as it is finished. Matching by the transaction alone would leave that line open for good,
  // the charge unbilled and the order impossible to close.
  if (line != order.items.end() && line->fueling_order->id && line->fueling_order->d_move)
    return guessed ? false
                   : take_service_end_of_guess(store, active, emit, order_id, *line, transaction_id, energy_kwh, now);
  if (line == order.items.end()) line = std::ranges::find_if(order.items, untied_open_line);
  if (line == order.items.end() || !line->fueling_order->id || line->fueling_order->d_move) return false;
  const auto& fo = *line->fueling_order;
  if (auto why =
          ev_energy_refusal(energy_kwh, fo.energy_kwh, stored_ev_bounds(store, fo.nozzle_id), fo.d_created, now)) {
    hold_charge_end(store, emit, {*fo.id, order_id, transaction_id, energy_kwh, why->words}, *why, now);
    return false;
  }
  const Decimal volume = ev_decimal(energy_kwh);
  const Decimal cost = DORVANT_TRY(ev_line_cost(volume, line->price));
  if (total_cost) {
    if (const Decimal service = ev_decimal(*total_cost); service != cost) {
      ev_log()->info("Order {}: DRVT cost={} vs CSMS cost={} (using DRVT product price)", order_id, cost.to_string(),
                     service.to_string());
    }
  }
  const repo::EvFinalWrite write{*line->fueling_order->id,
                                 line->id.value_or(""),
                                 order_id,
                                 transaction_id,
                                 energy_kwh,
                                 volume,
                                 cost,
                                 now,
                                 database::datetime_to_text(now),
                                 guessed};
  const bool finished = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) -> Result<bool> { return repo::write_ev_final(database::Conn(tx), write); }));
  if (!finished) return false;
  const auto reloaded = DORVANT_TRY(repo::find_order_by_id(store, order_id, now));
  if (replace_active_order(active, reloaded))
    ev_log()->info("Updated EV order {} in active_orders with finalized data (d_move set)", order_id);
  emit_active_order(emit, reloaded);
  if (emit) {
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
    emit("ev_charging_stopped", stopped);
  }
  ev_log()->info("EV charging completed: order={}, energy={}kWh, cost={}", order_id,
                 types::plain_double_text(energy_kwh), cost.to_string());
  return true;
}

Result<void> link_transaction_to_order(const EvEnv& env, const std::string& order_id, std::int32_t transaction_id) {
  ev_log()->info("EV TransactionStarted: order={}, transaction={}", order_id, transaction_id);
  const auto now = env.now();
  const auto order = DORVANT_TRY(repo::find_order_by_id(*env.store, order_id, now));
  const bool known = std::ranges::any_of(order.items, [&](const auto& l) {
    return l.fueling_order && l.fueling_order->csms_transaction_id == transaction_id;
  });
  if (known) return {};
  // Only a running charge that has no session yet takes the transaction. A line that is finished,
  // paid or closed, or tied to another session, keeps what it has: a start heard for it is a
  // repeat or a stray, and rewriting it would part the billed line from its session.
  if (order.d_move || order.deleted_at || std::ranges::none_of(order.items, untied_open_line)) {
    ev_log()->warn("EV TransactionStarted {} for order {} left unlinked: the order has no charge waiting for a session",
                   transaction_id, order_id);
    return {};
  }
  if (!DORVANT_TRY(tie_running_session(*env.store, *env.active, env.emit, order_id, transaction_id, now))) {
    ev_log()->warn("EV TransactionStarted {} for order {} left unlinked: the charge changed meanwhile", transaction_id,
                   order_id);
    return {};
  }
  ev_log()->info("Linked CSMS transaction {} to DRVT order {}", transaction_id, order_id);
  return {};
}

Result<void> handle_meter_values(const EvEnv& env, const std::string& order_id, std::optional<double> energy_kwh,
                                 std::optional<double> power_kw, std::optional<std::int32_t> soc_percent) {
  const auto now = env.now();
  const auto order = DORVANT_TRY(repo::find_order_by_id(*env.store, order_id, now));
  if (order.d_move || order.deleted_at) return {};
  const auto line =
      std::ranges::find_if(order.items, [](const auto& l) { return l.fueling_order && !l.fueling_order->d_move; });
  if (line == order.items.end() || !line->fueling_order->id) return {};
  const auto& fo = *line->fueling_order;
  if (energy_kwh) {
    if (auto why = ev_energy_refusal(*energy_kwh, fo.energy_kwh, stored_ev_bounds(*env.store, fo.nozzle_id),
                                     fo.d_created, now)) {
      // Nothing of the reading is taken: the line keeps the figures of the last sound one.
      const auto notice = why->words + ". Показание не учтено";
      ev_log()->warn("EV meter value of order {} not taken: {}", order_id, notice);
      emit_charge_notice(env.emit, order_id, *why, "reading_not_taken", notice);
      return {};
    }
  }
  repo::EvMeterWrite write{
      *fo.id,       line->id.value_or(""),          order_id, energy_kwh, power_kw, soc_percent, std::nullopt,
      std::nullopt, database::datetime_to_text(now)};
  std::optional<double> live_cost;
  if (energy_kwh) {
    const Decimal volume = ev_decimal(*energy_kwh);
    const Decimal cost = DORVANT_TRY(ev_line_cost(volume, line->price));
    write.volume = volume;
    write.amount = cost;
    live_cost = cost.to_f64();
  }
  if (!fo.soc_start && soc_percent)
    ev_log()->info("EV charging order {}: captured soc_start={}%", order_id, *soc_percent);
  const bool written = DORVANT_TRY(env.store->in_transaction(
      [&](SQLite::Database& tx) -> Result<bool> { return repo::write_ev_meter_values(database::Conn(tx), write); }));
  if (!written) return {};
  if (auto reloaded = repo::find_order_by_id(*env.store, order_id, now)) {
    replace_active_order(*env.active, *reloaded);
    emit_active_order(env.emit, *reloaded);
  }
  const auto finite = [](std::optional<double> v) { return v && std::isfinite(*v) ? v : std::nullopt; };
  env.emit_event("ev_charging_update",
                 charging_update_json(order_id, finite(energy_kwh), live_cost, finite(power_kw), soc_percent));
  if (energy_kwh) {
    const double preset = fo.preset_volume.to_f64();
    if (preset > 0 && *energy_kwh >= preset) {
      ev_log()->warn("DRVT auto-stop: energy {:.3f} kWh >= preset {:.3f} kWh for order {}. Sending stop command.",
                     *energy_kwh, preset, order_id);
      send_auto_stop(env, order_id, fo);
    }
  }
  return {};
}

void dispatch_csms_event(const EvEnv& env, records::CsmsEvent event) {
  const auto order_id = event_order_id(event);
  if (!env.store || !env.active || !order_id) {
    env.emit_event(records::kCsmsEventName, records::write_csms_event(event));
    return;
  }
  auto job = [env, event = std::move(event), order = *order_id] {
    handle_order_event(env, order, event);
    env.emit_event(records::kCsmsEventName, records::write_csms_event(event));
  };
  if (env.csms) {
    env.csms->lanes().post(*order_id, std::move(job));
  } else {
    job();
  }
}

void recover_ev_sessions(const EvEnv& env, const csms::CsmsClient& client) {
  const auto log = ev_log();
  std::unique_lock<std::mutex> running;
  if (env.csms) running = std::unique_lock(env.csms->recovery_lock());
  const auto sessions = orphaned_sessions(env, env.active->copy());
  // The charges of the last day that ended at 0 kWh or were cancelled: a session that began for
  // one while the till was not listening is found in the list and billed as an order of its own.
  std::vector<std::string> ended_orders;
  // The charges held after an end whose figure could not be true (their fuelling orders). Only the
  // service's own figure, checked again, ends one of them here; the last recorded figure of a
  // session the service no longer lists is a guess, left to the Manager who settles the hold (nor
  // does a held charge ever end at 0 as one that never began: end_unstarted_ev_charge). Unreadable:
  // no charge is ended by a guess this time.
  std::optional<std::set<std::string>> held;
  // The charges of the last day finished on the till's own figures whose session's own end has
  // not been heard: the end the service lists now bills them (or, the order closed at the guess,
  // the rest past it on an order of its own), whether its event was heard or lost.
  std::vector<repo::EvGuessedEnd> guesses;
  if (auto lease = env.store->acquire()) {
    const database::Conn conn(lease->db());
    const auto since = database::datetime_to_text(env.now() - std::chrono::hours(24));
    if (auto listed = repo::ev_orders_ended_unstarted(conn, since)) {
      ended_orders = std::move(*listed);
    } else {
      log->warn("⚠️ Cannot list the EV charges ended without a session: {}", types::fmt_app_error(listed.error()));
    }
    if (auto listed = repo::ev_guessed_ends_since(conn, since)) {
      guesses = std::move(*listed);
    } else {
      log->warn("⚠️ Cannot list the EV charges finished on the till's figures: {}",
                types::fmt_app_error(listed.error()));
    }
    if (auto rows = repo::open_held_ev_charges(conn)) {
      held.emplace();
      for (const auto& row : *rows) held->insert(row.hold.fueling_order_id);
    } else {
      log->warn("⚠️ Cannot list the held EV charges: {}", types::fmt_app_error(rows.error()));
    }
  }
  const auto left_to_manager = [&](const OrphanedSession& session) {
    if (held && !held->contains(session.fueling_order_id)) return false;
    log->info("🔋 The charge of order {} is held for a Manager — the recovery leaves it as it is", session.order_id);
    return true;
  };
  if (sessions.empty() && ended_orders.empty() && guesses.empty()) {
    log->info("🔋 No orphaned EV sessions to recover");
    return;
  }
  log->info("🔋 Found {} orphaned EV session(s) — checking CSMS status", sessions.size());
  const auto found = find_transactions(client, sessions, ended_orders, guesses);
  if (!found) {
    log->warn("⚠️ Cannot fetch CSMS transactions for recovery: {}", found.error().display());
    return;
  }
  for (const auto& order_id : ended_orders) {
    const auto listed = found->by_order.find(order_id);
    if (listed == found->by_order.end()) continue;
    const auto& t = listed->second;
    const double energy = t.stopped_at && t.energy_consumed_wh ? *t.energy_consumed_wh / 1000.0 : 0.0;
    if (t.stopped_at && energy == 0) continue;
    on_order_lane(env, order_id, [&] {
      const auto target = session_order(env, order_id, t.id, true);
      if (!target) {
        log->error("❌ EV session {} of order {} not placed: {}", t.id, order_id, types::fmt_app_error(target.error()));
        return;
      }
      if (*target == order_id || !t.stopped_at) return;
      if (auto done =
              finalize_ev_charge(*env.store, *env.active, env.emit, *target, t.id, energy, std::nullopt, env.now());
          !done) {
        log->error("❌ Failed to bill session {} of order {}: {}", t.id, *target, types::fmt_app_error(done.error()));
      }
    });
  }
  for (const auto& session : sessions) {
    const auto* transaction = found->find(session);
    // A charge without a transaction counts only once the service lists a session under its
    // order: until then its start may still be on its way to the charger.
    if (!transaction && !session.transaction_id) {
      if (env.now() - session.began < ev_start_wait()) {
        log->info("🔋 No CSMS session listed yet for order={} — will track via WS", session.order_id);
        continue;
      }
      // Waited long enough: the charger's own view decides, and without a session the charge
      // ends at 0 kWh so its order can be closed (the outcome is logged where it is decided).
      on_order_lane(env, session.order_id, [&] {
        (void)settle_untied_charge(*env.store, *env.active, env.emit, client, session.order_id, false, env.now());
      });
      continue;
    }
    const std::int32_t transaction_id = transaction ? transaction->id : *session.transaction_id;
    const auto finalize = [&](double energy, bool guessed) -> Result<bool> {
      Result<bool> done = false;
      on_order_lane(env, session.order_id, [&] {
        done = finalize_ev_charge(*env.store, *env.active, env.emit, session.order_id, transaction_id, energy,
                                  std::nullopt, env.now(), guessed);
      });
      return done;
    };
    if (!transaction) {
      if (left_to_manager(session)) continue;
      log->warn("⚠️ CSMS transaction {} not found — finalizing order {} with current data", transaction_id,
                session.order_id);
      // The till's own figures: the service's end, when it comes, bills the charge at its figure.
      if (auto done = finalize(session.recorded_kwh, true); !done) {
        log->error("❌ Failed to finalize orphaned session order={}: {}", session.order_id,
                   types::fmt_app_error(done.error()));
      }
    } else if (!transaction->stopped_at) {
      log->info("🔋 Session still active on CSMS: order={}, txn={} — will track via WS", session.order_id,
                transaction_id);
      if (session.transaction_id) continue;
      // Its start was never heard: the stop, the automatic stop and the close find it by its
      // transaction from now on.
      Result<bool> tied = false;
      on_order_lane(env, session.order_id, [&] {
        tied = tie_running_session(*env.store, *env.active, env.emit, session.order_id, transaction_id, env.now());
      });
      if (!tied) {
        log->error("❌ Failed to link session order={} txn={}: {}", session.order_id, transaction_id,
                   types::fmt_app_error(tied.error()));
      } else if (*tied) {
        log->info("Linked CSMS transaction {} to DRVT order {}", transaction_id, session.order_id);
      }
    } else {
      const double energy = transaction->energy_consumed_wh ? *transaction->energy_consumed_wh / 1000.0 : 0.0;
      log->info("🔋 Recovering completed session: order={}, txn={}, energy={:.2f}kWh", session.order_id, transaction_id,
                energy);
      if (auto done = finalize(energy, false); !done) {
        log->error("❌ Failed to recover session order={} txn={}: {}", session.order_id, transaction_id,
                   types::fmt_app_error(done.error()));
      }
    }
  }
  for (const auto& g : guesses) {
    const auto listed = found->by_id.find(g.transaction_id);
    if (listed == found->by_id.end() || !listed->second.stopped_at || !listed->second.energy_consumed_wh) continue;
    const double energy = *listed->second.energy_consumed_wh / 1000.0;
    log->info("🔋 Session {} of order {}, finished on the till's figures, ended on CSMS at {:.2f}kWh", g.transaction_id,
              g.order_id, energy);
    on_order_lane(env, g.order_id, [&] {
      if (auto done = finalize_ev_charge(*env.store, *env.active, env.emit, g.order_id, g.transaction_id, energy,
                                         std::nullopt, env.now());
          !done) {
        log->error("❌ Failed to bill the end of session {} of order {}: {}", g.transaction_id, g.order_id,
                   types::fmt_app_error(done.error()));
      }
    });
  }
  log->info("✅ EV session recovery complete");
}

}  // namespace dorvant::usecases
