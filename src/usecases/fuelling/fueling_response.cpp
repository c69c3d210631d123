#include "usecases/fuelling/fueling_response.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include <boost/asio/steady_timer.hpp>

#include "repositories/orders/order_errors.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/clients/card_repository.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "station/dispenser_routing.hpp"
#include "station/event_hub.hpp"
#include "station/liveness.hpp"
#include "shared/host/executor.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

namespace bs = records::bs;
namespace hub = records::hub;
using K = station::DispenserCommandKind;
using records::DispenserEntity;
using records::OrderEntity;

constexpr std::chrono::seconds kCompletionRetrySpacing{1};

// Orders whose completion failed, with the monotonic time of the last attempt.
struct PendingCompletions : station::Guarded<std::map<std::string, types::MonotonicTime>> {};

PendingCompletions& pending_completions(const station::CommandContext& ctx) {
  auto& state = ctx.app().state;
  if (auto found = state.try_get<PendingCompletions>()) return *found;
  state.manage(std::make_shared<PendingCompletions>());  // a racing first use keeps the first one
  return *state.try_get<PendingCompletions>();
}

// Orders whose pour was open when the station last stopped, until their pump has been asked.
// A pump that answers this many statuses without giving the pour's figures (or its totaliser)
// has none to give.
constexpr int kRecoveryReadStatuses = 10;
// A totaliser read-back is asked again every this many statuses while none came.
constexpr int kRecoveryTotalSpacing = 3;
// A pour whose end was closed from a reading waits this many readings for the pump's own
// record (the sale's amount) before the reading's figures close it.
constexpr int kRecordAsks = 3;

// What the read-back of a restored pour knows. The pump's figures are the order's only when
// proven: its line already held figures before the stop (the pump was seen pouring for it), or
// the pump's totaliser has moved past the reading stored when the order was armed. Otherwise
// the figures are an older sale's and the order is released as unpoured.
struct PourRecovery {
  int statuses = 0;                          // statuses seen since the restart
  int reads = 0;                             // figures asked for
  std::optional<std::uint64_t> armed_total;  // the totaliser when the order was armed
  std::optional<std::uint64_t> total_now;    // the totaliser read since the restart
  bool proven = false;
  // On a pump that runs a preset on the lift (Shelf, Genuine), the release waits for a status read
  // after it was decided: the statuses seen since it was, once a totaliser asked for then came.
  std::optional<int> release_statuses;
  bool release_total = false;
};
struct RestoredPours : station::Guarded<std::map<std::string, PourRecovery>> {};

RestoredPours& restored_pours(host::ManagedState& state) {
  if (auto found = state.try_get<RestoredPours>()) return *found;
  state.manage(std::make_shared<RestoredPours>());
  return *state.try_get<RestoredPours>();
}

// The pump's record of a finished pour, as it reports it. A Sanki pump numbers its transactions
// (8 bits: the number comes round again); an Azt pump always reports 0.
struct PumpRecordFigures {
  std::uint8_t snr = 0;
  std::uint32_t volume = 0;
  std::uint32_t amount = 0;
  friend bool operator==(const PumpRecordFigures&, const PumpRecordFigures&) = default;
};

// The last pour that ended on a nozzle. A pump with its own transaction keeps reporting its
// record of a pour until the CloseTransaction that follows the record is accepted, and a reading
// asked for as the pour ended may come late; by then the till may have closed that order and
// attached the next one to the nozzle. Until the pump shows a pour for that next order, its
// readings and a record that equals the previous pour's (or comes while that pour is still
// waiting for its record) are the previous pour's, never the next order's.
struct PreviousPour {
  std::optional<std::string> order_id;      // the order the pour closed; none when it reached no order
  std::optional<PumpRecordFigures> record;  // the pump's record of it, once one came
  bool next_pour_shown = false;             // the pump delivered since, for another order or for none
};
struct PreviousPours : station::Guarded<std::map<std::string, PreviousPour>> {};  // by nozzle id

PreviousPours& previous_pours(host::ManagedState& state) {
  if (auto found = state.try_get<PreviousPours>()) return *found;
  state.manage(std::make_shared<PreviousPours>());
  return *state.try_get<PreviousPours>();
}

std::string optional_order_text(const std::optional<std::string>& v) { return v ? "Some(\"" + *v + "\")" : "None"; }

void emit_fueling_event(const station::CommandContext& ctx, records::HubEvent event) {
  station::emit_hub_event(ctx.app(), std::move(event));
}

// What a finished pour found on a nozzle without an order needs next. The pump proves it unbilled
// when its totaliser stands past the billed reading by exactly the volume of its last pour;
// figures read before that totaliser are read once more before they are taken as not matching.
enum class UnbilledNext : std::uint8_t { Nothing, AskTotal, AskFigures, Adopt, Mismatch };

UnbilledNext unbilled_next(const UnbilledPour& pour) {
  if (!pour.total) return UnbilledNext::AskTotal;
  if (!pour.volume) return UnbilledNext::AskFigures;
  if (*pour.volume != 0 && *pour.total - pour.billed == *pour.volume) return UnbilledNext::Adopt;
  return pour.figures_after_total ? UnbilledNext::Mismatch : UnbilledNext::AskFigures;
}

// The command to the answering nozzle, else to its side.
station::RoutedCommand answering_side(const std::optional<std::string>& nozzle, const std::string& side, K kind) {
  if (nozzle) return station::NozzleTarget{*nozzle, {kind}};
  return station::SideTarget{side, {kind}};
}

// One answer on its way through the handler.
class FuelingAnswerRun {
 public:
  FuelingAnswerRun(const station::CommandContext& ctx, const records::DispenserResponse& response,
                   const FuelingResponseServices& services)
      : ctx_(ctx),
        response_(response),
        services_(services),
        addr_(response.address.address),
        nozzle_(response.address.nozzle),
        side_(*response.address.side) {}

  void run(const records::BsAnswer& answer);

 private:
  DispenserEntity& d() { return **entry_; }
  void release() { entry_.reset(); }
  types::UtcTime now() const { return ctx_.clock().now_utc(); }
  void serial() { emit_fueling_event(ctx_, hub::DispenserSerial{response_}); }
  // To the answering nozzle, else to the side.
  // An undeliverable command is logged by the routing layer; the pump's next answer tells.
  void send(K kind) const { (void)station::route_dispenser_command(ctx_, answering_side(nozzle_, side_, kind)); }
  void emit_dispenser_copy() {
    auto copy = d();
    release();
    emit_fueling_event(ctx_, hub::Dispenser{std::move(copy)});
  }

  // To a nozzle named by id; an undeliverable command is logged by the routing layer.
  void send_to(const std::string& nozzle_id, station::DispenserCommand command) const {
    (void)station::route_dispenser_command(ctx_, station::NozzleTarget{nozzle_id, command});
  }

  void forget_inactive_links();
  bool idle_on_unselected_nozzle(const records::DispenserFuelingState& s);
  void on_status(const records::DispenserFuelingState& s);
  void note_delivery();
  // The pump pours, or has poured, for the order on the answering nozzle (shown delivering, or
  // proven by its start or its totaliser): the pour and its readings are that order's.
  void note_pour_running() {
    note_pour_shown();
    note_delivery();
  }
  void on_start_accepted(bool accepted);
  void watch_armed_order(const records::DispenserFuelingState& s);
  bool preset_acknowledged(const std::optional<std::string>& order_id);
  bool pour_may_run(const std::string& nozzle_id, const std::string& order_id);
  bool read_unread_pour();
  void ask_totals_when_due();
  void on_total(std::uint64_t volume);
  void poured_unheard(const std::string& order_id, std::uint64_t volume);
  bool refused_preset_on_status(const records::DispenserFuelingState& s);
  bool recover_restored_pour(const records::DispenserFuelingState& s);
  bool release_unpoured_restored(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  bool remove_unstarted_order(const std::string& order_id);
  void disarm(const std::string& nozzle_id, const std::string& order_id, records::DispenserProtocolType protocol);
  bool await_record(const std::string& order_id);
  std::uint32_t amount_at_line_price(const std::string& order_id, std::uint32_t volume);
  void on_preset_ack();
  void on_preset_refused();
  void on_tick(std::uint32_t volume, std::uint32_t amount);
  void tick_with_order(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  DispenserOrderRequest adoption_request(const records::NozzleEntity& nozzle);
  void adopt(const records::NozzleEntity& nozzle, std::uint32_t volume, std::uint32_t amount);
  std::optional<records::NozzleEntity> unlinked_answering_nozzle();
  bool unbilled_total_pending();
  void on_unbilled_figures(std::uint32_t volume, std::uint32_t amount, std::optional<std::uint8_t> record);
  void on_unbilled_total(std::uint64_t total);
  void settle_unbilled(const records::NozzleEntity& nozzle, const UnbilledPour& pour, UnbilledNext next);
  void adopt_finished_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour);
  void on_transaction(const bs::ReadTransaction& tx);
  std::optional<std::string> nozzle_linked_to(const std::string& order_id);
  void note_pour_shown();
  void note_pour_closed(const std::optional<std::string>& nozzle_id, const std::string& order_id);
  bool note_unclaimed_record(const PumpRecordFigures& figures);
  bool previous_pour_reading(const std::string& order_id);
  bool previous_pour_record(const std::string& nozzle_id, const std::string& order_id,
                            const PumpRecordFigures& figures);
  void close_pour(const std::string& order_id, std::uint32_t volume, std::uint32_t amount, std::string_view label);
  void on_card(std::uint32_t card_number);
  void on_error_code(std::uint8_t code);

  const station::CommandContext& ctx_;
  const records::DispenserResponse& response_;
  const FuelingResponseServices& services_;
  std::uint8_t addr_;
  std::optional<std::string> nozzle_;
  std::string side_;
  std::optional<station::DispenserMap::WriteHandle> entry_;
  bool default_pump_ = false;  // BlueSky or Korvane: the last pour's figures are the display's
};

// ---- completion and its retry ----

// Completes the pour of the order copy and publishes it; a failure is kept for a retry.
std::optional<OrderEntity> complete_and_publish(const station::CommandContext& ctx, const OrderEntity& order) {
  auto done =
      complete_fueling(ctx.store(), order, catalogue_line_pricing(), stored_product_balance(), ctx.clock().now_utc());
  if (!done) {
    const auto id = order.id.value_or("");
    usecases_logger()->warn("completing fueling of order {} failed: {}; retrying", id,
                            types::fmt_app_error(done.error()));
    if (order.id) pending_completions(ctx).with([&](auto& p) { p[*order.id] = ctx.clock().now_monotonic(); });
    return std::nullopt;
  }
  if (order.id) pending_completions(ctx).with([&](auto& p) { p.erase(*order.id); });
  return *done;
}

// Completes again the pours whose completion failed, from the counters the till's list holds.
void retry_pending_completions(const station::CommandContext& ctx) {
  const auto now = ctx.clock().now_monotonic();
  std::vector<std::string> due;
  pending_completions(ctx).with([&](auto& pending) {
    for (auto& [id, last] : pending) {
      if (now - last < kCompletionRetrySpacing) continue;
      last = now;
      due.push_back(id);
    }
  });
  for (const auto& id : due) {
    const auto order = find_active_order(ctx.active_orders(), id);
    const auto* line = order ? fueling_line_of(*order) : nullptr;
    if (!line || !line->fueling_order || line->fueling_order->d_move) {
      pending_completions(ctx).with([&](auto& p) { p.erase(id); });
      continue;
    }
    if (auto done = complete_and_publish(ctx, *order)) {
      usecases_logger()->info("fueling of order {} completed on retry", id);
      replace_active_order(ctx.active_orders(), *done);
      emit_fueling_event(ctx, hub::ActiveOrder{std::move(*done)});
    }
  }
}

void schedule_fueling_start(const station::CommandContext& ctx, const FuelingResponseServices& services,
                            std::chrono::milliseconds delay, std::function<void()> task) {
  if (services.run_later) return services.run_later(delay, std::move(task));
  if (ctx.app().executor) {
    auto timer = std::make_shared<boost::asio::steady_timer>(ctx.app().executor->context(), delay);
    timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
      if (!ec) task();
    });
    return;
  }
  std::thread([delay, task = std::move(task)] {
    std::this_thread::sleep_for(delay);
    task();
  }).detach();
}

// The acknowledged preset is still its nozzle's live order's: the nozzle linked to the order,
// the order armed there with its preset acknowledged and no refusal raised, in the till's list
// and not yet poured or closed.
// `nozzles` is held by the task itself: the context's copy keeps the station's lists alive, not
// the application's registry, which may be gone by the time the start falls due.
bool acknowledged_preset_live(const station::CommandContext& ctx, FuelingNozzles& nozzles, const std::string& side,
                              const std::string& nozzle_id, const std::string& order_id) {
  const auto dispenser = ctx.dispensers().get(side);
  if (!dispenser || std::ranges::none_of(dispenser->nozzles, [&](const auto& n) {
        return n.id == nozzle_id && n.fueling_order_id == order_id;
      }))
    return false;
  if (dispenser->pending_refused_preset && dispenser->pending_refused_preset->order_id == order_id) return false;
  const bool armed = nozzles.with([&](const auto& states) {
    const auto it = states.find(nozzle_id);
    return it != states.end() && it->second.armed && it->second.armed->order_id == order_id &&
           it->second.armed->preset_acknowledged && !it->second.armed->refusal_raised;
  });
  if (!armed) return false;
  const auto order = find_active_order(ctx.active_orders(), order_id);
  return order && !order->deleted_at && fueling_not_started(*order);
}

// ---- the branches ----

bool FuelingAnswerRun::idle_on_unselected_nozzle(const records::DispenserFuelingState& s) {
  if (!nozzle_ || !d().port || !d().selected_nozzle_id) return false;
  const auto p = d().port->protocol;
  if (p != records::DispenserProtocolType::Shelf && p != records::DispenserProtocolType::Azt) return false;
  const bool idle = s.nozzle_down && !s.authorized && !s.start && !s.pause && !s.is_error;
  return idle && *nozzle_ != *d().selected_nozzle_id;
}

void FuelingAnswerRun::on_status(const records::DispenserFuelingState& s) {
  const auto stored = d().fueling_state;
  const bool reading = stored.pause || stored.start || d().settling;
  if (stored.card) send(K::ReadCardId);
  if (reading) send(K::ReadFueling);
  if (stored.kb_preset) send(K::ReadPreset);
  if (s.is_error) send(K::ReadErrorCode);
  d().fueling_state = s;
  const bool delivering = s.start || s.pause;
  if (delivering) note_pour_running();
  watch_armed_order(s);

  if (refused_preset_on_status(s)) return;
  if (recover_restored_pour(s)) return;

  if (default_protocol_pump(d())) {
    const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
    const auto order_id = nozzle ? nozzle->fueling_order_id : std::nullopt;
    const bool start = ctx_.active_orders().with([&](const auto& orders) {
      return should_send_start(s, d().settling.has_value(), orders, order_id, d().no_auto_start_order_id);
    });
    // A pump is never started on a preset it has not acknowledged: it would pour without a limit.
    if (start && preset_acknowledged(order_id)) {
      usecases_logger()->info("nozzle lifted with an open order (addr={}): sending start", addr_);
      send(K::StartFueling);
    }
  }
  if (!delivering) {
    if (!reading) read_unread_pour();
    ask_totals_when_due();
  }

  if (d().settling) {
    if (s.start) {
      d().settling.reset();
      emit_fueling_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
    } else if (settle_quiet_for_2s(*d().settling, now())) {
      const auto window = *d().settling;
      d().settling.reset();
      emit_fueling_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
      if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_)) {
        const auto order_id = *nozzle->fueling_order_id;
        // A reading the window asked for may come after the next order took the nozzle.
        note_pour_closed(nozzle->id, order_id);
        usecases_logger()->info(
            "settle window ended (addr={}, vol={}, amount={}): the pump stopped answering the fueling read", addr_,
            window.volume, window.amount);
        release();
        close_pour(order_id, window.volume, window.amount, "settle ceiling");
        return;
      }
    }
  }

  if (!s.is_error && d().error) {
    d().error.reset();
    emit_dispenser_copy();
    serial();
    return;
  }
  if (s != stored) serial();
}

// A nozzle whose order has left the till's list (paid and closed, or removed) is a nozzle
// without an order: a pour begun there is adopted like any other.
void FuelingAnswerRun::forget_inactive_links() {
  for (auto& n : d().nozzles) {
    if (!n.fueling_order_id) continue;
    const auto& id = *n.fueling_order_id;
    const bool active = ctx_.active_orders().with(
        [&](const auto& orders) { return std::ranges::any_of(orders, [&](const auto& o) { return o.id == id; }); });
    if (active) continue;
    usecases_logger()->info("nozzle {} lets go of order {}: it left the open orders (addr={})", n.id.value_or(""), id,
                            addr_);
    if (n.id) {
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[*n.id];
        if (state.armed && state.armed->order_id == id) state.armed.reset();
      });
    }
    n.fueling_order_id.reset();
  }
}

// The pump delivers on this dispenser: no totaliser of it is current any more, and the pour
// shown on the answering nozzle (else the only linked one) is its order's.
void FuelingAnswerRun::note_delivery() {
  const auto* linked = open_fueling_nozzle(d(), nozzle_);
  std::vector<std::string> ids;
  for (const auto& n : d().nozzles) {
    if (n.id) ids.push_back(*n.id);
  }
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& id : ids) {
      auto& state = nozzles[id];
      if (state.total_current) state.statuses_since_total_asked = kNozzleAnswerStatuses;  // read once idle
      state.total_current = false;
      state.unbilled.reset();  // the pump pours again: its last pour's figures are about to change
    }
    if (linked && linked->id) nozzles[*linked->id].shown_order = linked->fueling_order_id;
  });
}

// A default-protocol pump that accepts the start for the order on the answering nozzle has
// begun that order's pour: a pump zeroes its display before it delivers, so the display's
// figures are the order's from now on. The pour is taken as shown, so it is read once the pump
// is idle again even when no status showed it delivering (begun and ended between two polls, or
// answers lost while it ran), and even for an order whose preset went without a totaliser.
void FuelingAnswerRun::on_start_accepted(bool accepted) {
  if (!accepted || !default_pump_) return;
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id || !preset_acknowledged(nozzle->fueling_order_id)) return;
  if (!pour_may_run(*nozzle->id, *nozzle->fueling_order_id)) return;
  usecases_logger()->info("pump accepted the start of order {} (addr={})", *nozzle->fueling_order_id, addr_);
  note_pour_running();
}

// The order the start armed on the answering nozzle, while the pump has not shown its pour:
// a preset held for the totaliser goes out without it once the pump has not given one for
// kNozzleAnswerStatuses statuses. A preset the pump has not acknowledged by then goes once more
// to a default-protocol pump (its acknowledgement may have come late and been dropped; the pump
// takes the same preset again, and is started on a status only once this order's preset is
// acknowledged), and is taken as refused when that one is not acknowledged either (the idle
// status that confirms a refusal releases the order and its holds). Other pumps are never sent
// it twice: Shelf and Genuine run an accepted preset on the lift (they may have poured the first
// one), and on Sanki and Azt every acknowledgement schedules a start by itself, so a second
// preset would put a second start in flight, one that may come after the order was refused.
void FuelingAnswerRun::watch_armed_order(const records::DispenserFuelingState& s) {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id || s.start || s.pause) return;
  const std::string nozzle_id = *nozzle->id;
  const std::string order_id = *nozzle->fueling_order_id;
  const bool resend_allowed = default_protocol_pump(d());
  std::optional<station::DispenserCommand> held;
  std::optional<station::DispenserCommand> resend;
  bool refuse = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !it->second.armed || it->second.armed->order_id != order_id) return;
    auto& armed = *it->second.armed;
    if (armed.held_preset) {
      if (++armed.statuses < kNozzleAnswerStatuses) return;
      held = std::exchange(armed.held_preset, std::nullopt);
      armed.statuses = 0;
      note_preset_sent(it->second);
      return;
    }
    if (armed.preset_acknowledged || armed.refusal_raised) return;
    if (++armed.statuses < kNozzleAnswerStatuses) return;
    armed.statuses = 0;
    if (resend_allowed && armed.preset && !armed.preset_resent) {
      armed.preset_resent = true;
      resend = armed.preset;
      return;
    }
    armed.refusal_raised = true;
    refuse = true;
  });
  if (held) {
    usecases_logger()->warn("pump gave no totaliser for order {} (addr={}): its preset goes without it", order_id,
                            addr_);
    return send_to(nozzle_id, *held);
  }
  if ((!refuse && !resend) || d().pending_refused_preset) return;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  if (!order || !fueling_not_started(*order)) return;
  if (resend) {
    usecases_logger()->warn("pump did not acknowledge the preset of order {} (addr={}): sending it once more", order_id,
                            addr_);
    return send_to(nozzle_id, *resend);
  }
  usecases_logger()->warn("pump did not acknowledge the preset of order {} (addr={}): taken as refused", order_id,
                          addr_);
  d().pending_refused_preset = records::RefusedPreset{nozzle_id, order_id};
}

bool FuelingAnswerRun::preset_acknowledged(const std::optional<std::string>& order_id) {
  if (!order_id) return false;
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle->id);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == *order_id &&
           it->second.armed->preset_acknowledged;
  });
}

// The order on the nozzle has its preset on the pump (sent, not held back for the totaliser)
// and its pour is not closed: the pump may pour at any moment, begin and end between two polls
// included, so a totaliser read now may be taken before or during that pour.
bool FuelingAnswerRun::pour_may_run(const std::string& nozzle_id, const std::string& order_id) {
  const bool held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == order_id &&
           it->second.armed->held_preset.has_value();
  });
  if (held) return false;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  return line && line->fueling_order && !line->fueling_order->d_move;
}

// A pour the pump has shown and stopped, whose figures have not reached its order (the read at
// its end was lost), is read again on every status until they have.
bool FuelingAnswerRun::read_unread_pour() {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id) return false;
  const auto order_id = *nozzle->fueling_order_id;
  const bool shown = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle->id);
    return it != nozzles.end() && it->second.shown_order == order_id;
  });
  if (!shown) return false;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order || line->fueling_order->d_move) return false;
  send(K::ReadFueling);
  return true;
}

// The totaliser of an idle nozzle that is not current is read (at most once every
// kNozzleAnswerStatuses statuses while none comes): the next order armed there stores it. Not
// while the nozzle's order may pour (the reading could not be current), unless that order stored
// a totaliser at arming and its pour is not shown: a reading past it proves an unheard pour. A
// nozzle without an order has it read again every kNozzleAnswerStatuses statuses all the same:
// a pour the station did not hear (begun and ended between two polls, or while it was down)
// shows only there on a pump without a finished status, and keeps the reading from staying
// current after it.
void FuelingAnswerRun::ask_totals_when_due() {
  struct Candidate {
    std::string id;
    std::optional<std::string> order_id;  // the order on the nozzle
    bool may_pour = false;
  };
  std::vector<Candidate> ids;
  for (const auto& n : d().nozzles) {
    if (!n.id || (nozzle_ && n.id != nozzle_)) continue;
    const bool linked = n.fueling_order_id.has_value();
    ids.push_back({*n.id, n.fueling_order_id, linked && pour_may_run(*n.id, *n.fueling_order_id)});
  }
  std::vector<std::string> due;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& [id, order_id, may_pour] : ids) {
      auto& state = nozzles[id];
      // An order whose pour the pump has not shown may have poured unheard: its totaliser, read
      // against the one stored at arming, tells (see poured_unheard).
      if (may_pour && state.armed && state.armed->order_id == order_id && state.armed->armed_total &&
          state.shown_order != order_id) {
        if (++state.armed->unheard_checks < kNozzleAnswerStatuses) continue;
        state.armed->unheard_checks = 0;
        due.push_back(id);
        continue;
      }
      if (order_id && (state.total_current || may_pour)) continue;
      if (++state.statuses_since_total_asked < kNozzleAnswerStatuses) continue;
      state.statuses_since_total_asked = 0;
      due.push_back(id);
    }
  });
  for (const auto& id : due) send_to(id, {K::ReadTotal});
}

// The nozzle's totaliser: current when no pour can be running (the pump not delivering, and
// no open pour's preset on it: a pour begun and ended between two polls shows no delivery). A
// restored pour waiting for it takes it; a preset held back for it is stored with its order and
// goes to the pump.
void FuelingAnswerRun::on_total(std::uint64_t volume) {
  if (!nozzle_) return;
  const auto& state = d().fueling_state;
  const auto* linked = open_fueling_nozzle(d(), nozzle_);
  const bool current = !state.start && !state.pause && !(linked && pour_may_run(*nozzle_, *linked->fueling_order_id));
  note_volume_total(ctx_, *nozzle_, volume, current);
  if (!linked) {
    if (current) on_unbilled_total(volume);
    return;
  }
  const std::string order_id = *linked->fueling_order_id;
  const bool restored = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end()) return false;
    it->second.total_now = volume;
    if (it->second.release_statuses) it->second.release_total = true;
    return true;
  });
  if (!restored && !state.start && !state.pause) poured_unheard(order_id, volume);
  if (!current) return;
  std::optional<station::DispenserCommand> held;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[*nozzle_];
    if (nozzle.armed && nozzle.armed->order_id == order_id && nozzle.armed->held_preset) {
      held = std::exchange(nozzle.armed->held_preset, std::nullopt);
      nozzle.armed->statuses = 0;
      note_preset_sent(nozzle);
    }
  });
  if (!held) return;
  const std::string nozzle_id = *nozzle_;
  release();
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  types::Result<void> stored = std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
  if (line && line->fueling_order && line->fueling_order->id) {
    stored = [&]() -> types::Result<void> {
      auto lease = DORVANT_TRY(ctx_.store().acquire());
      return repositories::insert_fueling_arming(database::Conn(lease.db()), *line->fueling_order->id, nozzle_id,
                                                 volume, ctx_.clock().now_utc());
    }();
  }
  if (!stored) {
    usecases_logger()->warn("totaliser of order {} not stored (addr={}): {}; its preset goes without it", order_id,
                            addr_, types::fmt_app_error(stored.error()));
  } else {
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& nozzle = nozzles[nozzle_id];
      if (nozzle.armed && nozzle.armed->order_id == order_id) nozzle.armed->armed_total = volume;
    });
  }
  send_to(nozzle_id, *held);
}

// The totaliser of an idle nozzle stands past the reading the order on it stored at arming,
// while the pump has shown no pour of that order: the pump poured for the order unheard (its
// answers lost from the start of the pour to its end, or a pour begun and ended between two
// polls). Any pour there since the arming is the order's, so the pour is taken as shown and its
// figures are read as those of any pour that has ended.
void FuelingAnswerRun::poured_unheard(const std::string& order_id, std::uint64_t volume) {
  if (!pour_may_run(*nozzle_, order_id)) return;
  const bool proven = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || it->second.shown_order == order_id) return false;
    const auto& armed = it->second.armed;
    return armed && armed->order_id == order_id && !armed->held_preset && armed->armed_total &&
           volume > *armed->armed_total;
  });
  if (!proven) return;
  usecases_logger()->warn(
      "totaliser of the nozzle of order {} moved past its arming with no pour shown (addr={}): reading the pour",
      order_id, addr_);
  note_pour_running();
}

bool FuelingAnswerRun::refused_preset_on_status(const records::DispenserFuelingState& s) {
  if (!d().pending_refused_preset) return false;
  const auto pending = *d().pending_refused_preset;
  const bool linked = std::ranges::any_of(
      d().nozzles, [&](const auto& n) { return n.id == pending.nozzle_id && n.fueling_order_id == pending.order_id; });
  if (!(nozzle_ && *nozzle_ == pending.nozzle_id && linked)) {
    if (nozzle_ && !linked) d().pending_refused_preset.reset();
    return false;
  }
  if (s.start || s.pause || s.authorized || s.is_error) {
    usecases_logger()->warn("refused preset not confirmed (addr={}, order={}): the side is busy \u2014 the order stays",
                            addr_, pending.order_id);
    d().pending_refused_preset.reset();
    emit_fueling_event(ctx_, hub::FuelingStartRefused{pending.nozzle_id, std::nullopt});
    return false;
  }

  d().pending_refused_preset.reset();
  release();
  serial();
  bool removed = false;
  if (auto order = repositories::find_order_by_id(ctx_.store(), pending.order_id, now()); !order) {
    usecases_logger()->warn("refused preset: order {} not read back: {}", pending.order_id,
                            types::fmt_app_error(order.error()));
  } else if (order_not_started(*order)) {
    removed = remove_unstarted_order(pending.order_id);
    if (removed)
      usecases_logger()->info("refused preset confirmed by an idle poll: order {} removed", pending.order_id);
  }
  emit_fueling_event(
      ctx_, hub::FuelingStartRefused{pending.nozzle_id, removed ? std::optional(pending.order_id) : std::nullopt});
  return true;
}

// Removes an order that never poured, gives its holds back and unlinks its nozzle; a pump that
// would run the order's preset by itself is disarmed first. False (after a warning) when the
// removal failed: the order, which never poured, stays open on a disarmed pump. The dispenser
// entry must not be held.
bool FuelingAnswerRun::remove_unstarted_order(const std::string& order_id) {
  // The pump is disarmed before the order leaves the till's list: a sale started on the nozzle
  // once it has left puts its own preset on the line after the zero preset (or the stop), never
  // before it, where the disarm would take the new pour's limit off.
  std::vector<std::string> linked;
  std::optional<records::DispenserProtocolType> protocol;
  entry_ = ctx_.dispensers().write(side_);
  if (entry_) {
    for (const auto& n : d().nozzles) {
      if (n.fueling_order_id == order_id && n.id) linked.push_back(*n.id);
    }
    if (d().port) protocol = d().port->protocol;
    release();
  }
  if (protocol == records::DispenserProtocolType::Genuine || protocol == records::DispenserProtocolType::Shelf) {
    for (const auto& nozzle_id : linked) disarm(nozzle_id, order_id, *protocol);
  }
  const auto& targets = services_.targets ? *services_.targets : repositories::table_hold_targets();
  if (auto gone = soft_delete_order(ctx_.store(), ctx_.active_orders(), order_id, targets, stored_product_balance(),
                                    order_hooks().get(), now());
      !gone) {
    usecases_logger()->warn("order {} not removed: {}", order_id, types::fmt_app_error(gone.error()));
    return false;
  }
  entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return true;
  std::vector<std::string> unlinked;
  for (auto& n : d().nozzles) {
    if (n.fueling_order_id != order_id) continue;
    n.fueling_order_id.reset();
    if (n.id) unlinked.push_back(*n.id);
  }
  emit_dispenser_copy();
  for (const auto& nozzle_id : unlinked) {
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[nozzle_id];
      if (state.armed && state.armed->order_id == order_id) state.armed.reset();
    });
  }
  return true;
}

// A Shelf or Genuine pump runs an accepted preset as soon as its nozzle is lifted. A Shelf pump
// takes it back on a stop; Genuine has no stop, so its preset is set to zero.
void FuelingAnswerRun::disarm(const std::string& nozzle_id, const std::string& order_id,
                              records::DispenserProtocolType protocol) {
  const bool genuine = protocol == records::DispenserProtocolType::Genuine;
  usecases_logger()->info("pump of order {} disarmed (addr={}): {}", order_id, addr_, genuine ? "zero preset" : "stop");
  send_to(nozzle_id,
          genuine ? station::DispenserCommand{K::PresetVolume, 0, 0} : station::DispenserCommand{K::StopFueling});
}

// The read-back of a pour open since before the restart, on each status of its nozzle. A pump
// that delivers carries the pour on. Otherwise figures are read only once they are proven the
// order's (see PourRecovery): first the totaliser, when the order stored one. An order that
// nothing proves poured is released (on a pump that runs a preset on the lift, only once the
// pump read after that decision still shows no pour); one whose pump holds its accepted preset (a
// pump with its own transaction) gets the start the stopped station never sent. True when the
// answer's handling ended here.
bool FuelingAnswerRun::recover_restored_pour(const records::DispenserFuelingState& s) {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id) return false;
  const std::string order_id = *nozzle->fueling_order_id;
  const std::string nozzle_id = *nozzle->id;
  const bool own = own_transaction_pump(d());
  if (!own && !default_protocol_pump(d())) return false;
  const bool pours_on_lift = pours_preset_on_lift(d());
  enum class Next : std::uint8_t { Nothing, Start, AskTotal, Read, Confirm, Release };
  int asked = 0;
  const auto next = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end()) return Next::Nothing;
    auto& pour = it->second;
    if (s.start || s.pause) {
      pours.erase(it);  // the pump still runs this pour: its own answers carry it on
      return Next::Nothing;
    }
    const int seen = pour.statuses++;
    // A release takes the order's limit off a pump that runs a preset on the lift (Genuine by a
    // zero preset): it is decided on a status that may have been read before the pump began to
    // pour (answers wait in the queue, a late one is taken for the next request's), so it waits
    // for a totaliser asked for after the decision and a further status after that, each showing
    // no pour. A pour shown meanwhile carries the order on.
    const auto release = [&] {
      if (!pours_on_lift) {
        pours.erase(it);
        return Next::Release;
      }
      if (!pour.release_statuses) {
        pour.release_statuses = 0;
        pour.release_total = false;
        asked = 0;
        return Next::Confirm;
      }
      asked = ++*pour.release_statuses;
      // A pump that gives no totaliser: the statuses that came since are read after the decision.
      if ((pour.release_total && asked >= 2) || asked >= kRecoveryReadStatuses) {
        pours.erase(it);
        return Next::Release;
      }
      return pour.release_total || asked % kRecoveryTotalSpacing != 0 ? Next::Nothing : Next::Confirm;
    };
    if (!pour.proven && pour.armed_total && pour.total_now && *pour.total_now > *pour.armed_total) pour.proven = true;
    if (pour.proven) {
      asked = pour.reads++;
      if (asked < kRecoveryReadStatuses) return Next::Read;
      return release();  // the pump gives no figures
    }
    if (pour.armed_total && !pour.total_now) {
      asked = seen;
      if (seen < kRecoveryReadStatuses) return seen % kRecoveryTotalSpacing == 0 ? Next::AskTotal : Next::Nothing;
      return release();  // no totaliser from the pump: nothing proves a pour
    }
    // Nothing poured since the order was armed, or its preset never reached the pump.
    if (own && s.authorized && pour.armed_total.has_value()) {
      pours.erase(it);
      return Next::Start;
    }
    return release();
  });
  switch (next) {
    case Next::Nothing:
      return false;
    case Next::Confirm:
      if (asked == 0) {
        usecases_logger()->info(
            "pour of order {} open since before the restart (addr={}): nothing shows it poured; reading the pump "
            "again before the release",
            order_id, addr_);
      }
      send_to(nozzle_id, {K::ReadTotal});
      return false;
    case Next::AskTotal:
      if (asked == 0) {
        usecases_logger()->warn(
            "pour of order {} open since before the restart (addr={}): reading the pump's totaliser", order_id, addr_);
      }
      send_to(nozzle_id, {K::ReadTotal});
      return false;
    case Next::Read:
      if (asked == 0) {
        usecases_logger()->warn("pour of order {} open since before the restart (addr={}): reading the pump's figures",
                                order_id, addr_);
      }
      send(K::ReadFueling);
      return false;
    case Next::Start: {
      const auto order = find_active_order(ctx_.active_orders(), order_id);
      if (!order || !fueling_not_started(*order)) return false;
      usecases_logger()->warn("pump holds the preset of order {} from before the restart (addr={}): sending start",
                              order_id, addr_);
      send(K::StartFueling);
      return false;
    }
    case Next::Release:
      break;
  }
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  if (!order || !order_not_started(*order)) {
    usecases_logger()->warn(
        "pour of order {} open since before the restart (addr={}): the pump reports no figures; the order stays "
        "open",
        order_id, addr_);
    return false;
  }
  release();
  if (remove_unstarted_order(order_id)) {
    usecases_logger()->warn("order {} released: its pump never poured before the restart (addr={})", order_id, addr_);
  }
  return true;
}

// A pump that reports only the volume (Shelf after a restart, before its price is known; Azt
// while pouring): the amount at the fuelling line's unit price, rounded half up as the pump
// does; 0 when the line has no price.
std::uint32_t FuelingAnswerRun::amount_at_line_price(const std::string& order_id, std::uint32_t volume) {
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order) return 0;
  const auto money = (litres_of_counter(volume) * line->fueling_order->unit_price)
                         .to_scaled_u64(0, types::RoundingMode::HalfAwayFromZero);
  return money && *money <= UINT32_MAX ? static_cast<std::uint32_t>(*money) : 0;
}

// The read-back of a proven pour: a reading of nothing releases the order. True when the reading
// was that read-back and the order is gone.
bool FuelingAnswerRun::release_unpoured_restored(const std::string& order_id, std::uint32_t volume,
                                                 std::uint32_t amount) {
  const bool read_back = restored_pours(ctx_.app().state).with([&](auto& pours) { return pours.erase(order_id) != 0; });
  if (!read_back || volume != 0 || amount != 0) return false;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  if (!order || !order_not_started(*order)) return false;
  release();
  if (!remove_unstarted_order(order_id)) return false;
  usecases_logger()->warn("order {} released: its pump never poured before the restart (addr={})", order_id, addr_);
  return true;
}

// A preset acknowledgement is its order's only while that order is armed on the nozzle with its
// preset sent (not held back for the totaliser). On Sanki and Azt each acknowledgement schedules
// a start; one that reaches no such order (the order was refused, removed or closed first)
// starts nothing, and the scheduled start goes only if the preset is still the live order's
// when it is due.
void FuelingAnswerRun::on_preset_ack() {
  std::optional<std::pair<std::string, std::string>> acknowledged;  // nozzle id, order id
  if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_); nozzle && nozzle->id) {
    const auto order_id = *nozzle->fueling_order_id;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*nozzle->id];
      if (!state.armed || state.armed->order_id != order_id || state.armed->held_preset) return;
      state.armed->preset_acknowledged = true;
      acknowledged.emplace(*nozzle->id, order_id);
    });
  }
  if (default_protocol_pump(d())) return;
  release();
  if (!acknowledged) {
    usecases_logger()->warn("preset acknowledged with no order waiting for it (addr={}): no start", addr_);
    return;
  }
  // Copies of the context and of the nozzles' memory: the scheduled start outlives this answer.
  schedule_fueling_start(ctx_, services_, kStartAfterPresetAck,
                         [ctx = ctx_, nozzles = ctx_.app().state.try_get<FuelingNozzles>(), nozzle = nozzle_,
                          side = side_, acknowledged = *acknowledged, addr = addr_] {
                           const auto& [nozzle_id, order_id] = acknowledged;
                           if (!nozzles || !acknowledged_preset_live(ctx, *nozzles, side, nozzle_id, order_id)) {
                             usecases_logger()->warn(
                                 "start after the preset acknowledgement not sent (addr={}, order={}): the order is "
                                 "no longer the nozzle's, or it was refused or closed",
                                 addr, order_id);
                             return;
                           }
                           // An undeliverable start is logged by the routing layer; the pump stays
                           // idle and its next answer tells the till.
                           (void)station::route_dispenser_command(ctx, answering_side(nozzle, side, K::StartFueling));
                         });
}

void FuelingAnswerRun::on_preset_refused() {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  const auto order_id = nozzle ? nozzle->fueling_order_id : std::nullopt;
  std::optional<OrderEntity> order;
  if (order_id) order = find_active_order(ctx_.active_orders(), *order_id);
  const bool recorded = nozzle_ && order && fueling_not_started(*order);
  usecases_logger()->warn("pump refused the preset (addr={}, order={}, awaiting idle to drop it: {})", addr_,
                          optional_order_text(order_id), recorded);
  d().pending_refused_preset = recorded ? std::optional(records::RefusedPreset{*nozzle_, *order_id}) : std::nullopt;
  release();
  if (!recorded) emit_fueling_event(ctx_, hub::FuelingStartRefused{nozzle_, std::nullopt});
}

void FuelingAnswerRun::on_tick(std::uint32_t volume, std::uint32_t amount) {
  if ((volume != 0 || amount != 0) && d().pending_refused_preset) {
    usecases_logger()->warn("refused preset not confirmed (addr={}): the pump is pouring \u2014 the order stays",
                            addr_);
    d().pending_refused_preset.reset();
  }
  serial();
  if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_)) {
    // A copy: the link may be cleared (and its text freed) before the tick is done with it.
    const std::string order_id = *nozzle->fueling_order_id;
    return tick_with_order(order_id, volume, amount);
  }

  std::optional<records::NozzleEntity> copy;
  if (nozzle_) {
    const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_; });
    if (n != d().nozzles.end() && n->id) copy = *n;
  }
  // The display's figures of the last pour, asked for a finished pour found without an order.
  const bool stopped = !d().fueling_state.start && !d().fueling_state.pause;
  if (default_pump_ && copy && stopped && unbilled_total_pending()) return on_unbilled_figures(volume, amount, {});
  NozzleOrderMatch match;
  if (copy) {
    match = ctx_.active_orders().with([&](const auto& orders) {
      return find_order_holding_nozzle(d().fueling_state, volume, amount, *copy->id, orders,
                                       d().no_auto_start_order_id);
    });
  }
  if (match.kind == NozzleOrderMatch::Kind::Found) {
    usecases_logger()->warn("fueling tick found its order again (addr={}, order={})", addr_, match.order_id);
    for (auto& n : d().nozzles) {
      if (n.id == copy->id) n.fueling_order_id = match.order_id;
    }
    return tick_with_order(match.order_id, volume, amount);
  }
  if (match.kind == NozzleOrderMatch::Kind::NotFound && copy) return adopt(*copy, volume, amount);
  usecases_logger()->warn(
      "fueling tick dropped (addr={}, vol={}, amount={}): no fueling_order_id on the nozzle this address points at",
      addr_, volume, amount);
}

void FuelingAnswerRun::tick_with_order(const std::string& order_id, std::uint32_t volume, std::uint32_t amount) {
  if (previous_pour_reading(order_id)) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, order={}, vol={}, amount={}): the pump has not begun this order's pour, the "
        "reading is the previous pour's",
        addr_, order_id, volume, amount);
    return;
  }
  const bool unproven = restored_pours(ctx_.app().state).with([&](const auto& pours) {
    const auto it = pours.find(order_id);
    return it != pours.end() && !it->second.proven;
  });
  if (unproven) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, order={}, vol={}, amount={}): nothing shows the pump poured for this order "
        "since it was armed",
        addr_, order_id, volume, amount);
    return;
  }
  if (release_unpoured_restored(order_id, volume, amount)) return;
  if (own_transaction_pump(d()) && volume != 0 && amount == 0) amount = amount_at_line_price(order_id, volume);
  const bool own = own_transaction_pump(d());
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "fueling tick", ClosedPour::Drop);
  if (!applied) return;
  const auto& stored = d().fueling_state;
  const bool gate = applied->was_open && !(own ? (stored.start || stored.pause) : stored.start);
  const auto step = settle_step(gate, own, d().settling, volume, amount, now());
  if (step.close && await_record(order_id)) {
    // The pump's record (with the sale's own amount) closes the pour; these figures wait in it.
    release();
    if (repositories::update_fueling_order(ctx_.store(), applied->fueling_order, now())) {
      emit_fueling_event(ctx_, hub::ActiveOrder{applied->order});
    }
    return;
  }
  const auto before = d().settling;
  if (step.close) {
    note_pour_closed(nozzle_linked_to(order_id), order_id);
    d().settling.reset();
  } else {
    if (!before && step.window) {
      usecases_logger()->info("settle window opened (addr={}, vol={}, amount={})", addr_, volume, amount);
    }
    d().settling = step.window;
  }
  const auto after = d().settling;
  release();
  if (!same_settle_window(before, after)) emit_fueling_event(ctx_, hub::DispenserSettling{side_, after});

  if (step.close) {
    usecases_logger()->info(
        "closing fueling from a realtime tick (addr={}, order={}, vol={}, amount={}, waited_for_the_counter={})", addr_,
        order_id, volume, amount, !own);
    if (auto done = complete_and_publish(ctx_, applied->order)) {
      replace_active_order(ctx_.active_orders(), *done);
      emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
    }
    return;
  }
  if (repositories::update_fueling_order(ctx_.store(), applied->fueling_order, now())) {
    emit_fueling_event(ctx_, hub::ActiveOrder{applied->order});
  }
}

// A Shelf pump's readings carry no amount of their own (the amount is the volume at the price),
// while its transaction record carries the sale's amount (an amount preset is sold at the
// preset). So the end of a Shelf pour asks for the record and lets it close the pour; after
// kRecordAsks readings without a record the reading closes it. True while the record is awaited.
// (An Azt port asks for its record by itself as the pour ends; the record then corrects the
// amount of a pour closed from a reading.)
bool FuelingAnswerRun::await_record(const std::string& order_id) {
  if (!d().port || d().port->protocol != records::DispenserProtocolType::Shelf) return false;
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!nozzle_id) return false;
  const bool ask = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_id];
    if (state.record_order != order_id) {
      state.record_order = order_id;
      state.record_asks = 0;
    }
    return state.record_asks++ < kRecordAsks;
  });
  if (!ask) {
    usecases_logger()->warn("no transaction record for order {} (addr={}): its reading closes the pour", order_id,
                            addr_);
    return false;
  }
  send_to(*nozzle_id, {K::ReadTransaction});
  return true;
}

// The order a pour without one is adopted into: the dispenser's single-pour volume (else
// kAdoptedPresetLitres) as a volume preset at the nozzle's product price, no client.
DispenserOrderRequest FuelingAnswerRun::adoption_request(const records::NozzleEntity& nozzle) {
  DispenserOrderRequest request;
  request.preset = d().max_single_volume.value_or(*types::Decimal::parse(kAdoptedPresetLitres));
  request.preset_type = records::PresetType::Volume;
  request.nozzle = nozzle;
  if (nozzle.tank && nozzle.tank->product) request.price = nozzle.tank->product->sale_price;
  return request;
}

void FuelingAnswerRun::adopt(const records::NozzleEntity& nozzle, std::uint32_t volume, std::uint32_t amount) {
  auto request = adoption_request(nozzle);
  release();

  const auto dropped = [&](const types::AppError& why) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, vol={}, amount={}): pour without an order could not be adopted: {}", addr_,
        volume, amount, types::fmt_app_error(why));
  };
  const auto device_id = station::current_device_id(ctx_);
  if (!device_id) return dropped(device_id.error());
  request.device_id = *device_id;
  auto order = create_dispenser_order(ctx_.store(), request, catalogue_line_pricing(), now());
  if (!order) return dropped(order.error());
  if (!order->id) return dropped(types::AppError::Dispenser(error_codes::kOrderNotFound));
  const std::string order_id = *order->id;

  usecases_logger()->warn("pour without an order adopted (addr={}, nozzle={}, order={})", addr_,
                          optional_order_text(nozzle.id), optional_order_text(order->id));
  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  entry_ = ctx_.dispensers().write(side_);
  if (entry_) {
    for (auto& n : d().nozzles) {
      if (n.id == nozzle.id) n.fueling_order_id = order_id;
    }
    emit_dispenser_copy();
  }
  emit_fueling_event(ctx_, hub::ActiveOrder{*order});

  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "adopted pour", ClosedPour::Keep);
  if (!applied) return;
  if (repositories::update_fueling_order(ctx_.store(), applied->fueling_order, now())) {
    emit_fueling_event(ctx_, hub::ActiveOrder{applied->order});
  }
}

// ---- a finished pour nobody billed ----

// The answering nozzle, when it has no order (a copy).
std::optional<records::NozzleEntity> FuelingAnswerRun::unlinked_answering_nozzle() {
  if (!nozzle_ || !entry_) return std::nullopt;
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_; });
  if (n == d().nozzles.end() || !n->id || n->fueling_order_id) return std::nullopt;
  return *n;
}

// The answering nozzle's totaliser moved past the billed reading and its last pour's figures
// were asked for.
bool FuelingAnswerRun::unbilled_total_pending() {
  if (!nozzle_) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it != nozzles.end() && it->second.unbilled && it->second.unbilled->total;
  });
}

// The pump's figures of its last pour (a record, or the display), on a nozzle without an order.
// Until a totaliser read since tells, the reading kept for arming is not current.
void FuelingAnswerRun::on_unbilled_figures(std::uint32_t volume, std::uint32_t amount,
                                           std::optional<std::uint8_t> record) {
  const auto nozzle = unlinked_answering_nozzle();
  if (!nozzle) return;
  UnbilledPour pour;
  auto next = UnbilledNext::Nothing;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle->id];
    if (!state.unbilled) state.unbilled = UnbilledPour{};
    auto& unbilled = *state.unbilled;
    unbilled.volume = volume;
    unbilled.amount = amount;
    unbilled.record_number = record;
    unbilled.figures_after_total = unbilled.total.has_value();
    next = unbilled_next(unbilled);
    if (next == UnbilledNext::AskTotal) {
      state.total_current = false;
      state.statuses_since_total_asked = 0;
    }
    pour = unbilled;
  });
  settle_unbilled(*nozzle, pour, next);
}

// A totaliser read while the nozzle has no order and the pump is idle. A reading already found
// all billed ends here; another one is compared with the billed reading of the stored orders.
void FuelingAnswerRun::on_unbilled_total(std::uint64_t total) {
  const auto nozzle = unlinked_answering_nozzle();
  if (!nozzle) return;
  const std::string nozzle_id = *nozzle->id;
  const bool known = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (state.billed_total != total) return false;
    state.unbilled.reset();
    return true;
  });
  if (known) return;
  release();
  const auto billed = [&]() -> Result<std::optional<std::uint64_t>> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::find_nozzle_billed_total(database::Conn(lease.db()), nozzle_id);
  }();
  if (!billed) {
    usecases_logger()->warn("billed totaliser of nozzle {} not read (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(billed.error()));
    return;
  }
  UnbilledPour pour;
  auto next = UnbilledNext::Nothing;
  bool unproven = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (!*billed || total <= **billed) {
      unproven = !*billed && state.unbilled && state.unbilled->volume;
      state.billed_total = total;
      state.unbilled.reset();
      return;
    }
    if (!state.unbilled) state.unbilled = UnbilledPour{};
    state.unbilled->total = total;
    state.unbilled->billed = **billed;
    next = unbilled_next(*state.unbilled);
    pour = *state.unbilled;
  });
  if (unproven) {
    usecases_logger()->warn(
        "finished pour at the pump without an order not billed (addr={}, nozzle={}): no stored order shows where "
        "the billed pours end on its totaliser",
        addr_, nozzle_id);
  }
  settle_unbilled(*nozzle, pour, next);
}

void FuelingAnswerRun::settle_unbilled(const records::NozzleEntity& nozzle, const UnbilledPour& pour,
                                       UnbilledNext next) {
  const std::string nozzle_id = *nozzle.id;
  switch (next) {
    case UnbilledNext::Nothing:
      return;
    case UnbilledNext::AskTotal:
      return send_to(nozzle_id, {K::ReadTotal});
    case UnbilledNext::AskFigures:
      // Should the till attach an order before they come, they are a pour's that ended before it.
      previous_pours(ctx_.app().state).with([&](auto& pours) { pours[nozzle_id].next_pour_shown = false; });
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        if (auto& unbilled = nozzles[nozzle_id].unbilled) unbilled->volume.reset();
      });
      return send_to(nozzle_id, {default_pump_ ? K::ReadFueling : K::ReadTransaction});
    case UnbilledNext::Mismatch:
      usecases_logger()->warn(
          "finished pour at the pump without an order not billed (addr={}, nozzle={}): its totaliser stands {} past "
          "the billed pours, its last pour shows vol={}",
          addr_, nozzle_id, *pour.total - pour.billed, pour.volume.value_or(0));
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[nozzle_id];
        state.billed_total = pour.total;
        state.unbilled.reset();
      });
      return;
    case UnbilledNext::Adopt:
      return adopt_finished_pour(nozzle, pour);
  }
}

// A finished pour the pump proved nobody billed: an order made as for a pour adopted while it
// runs, armed at the billed reading (the totaliser before this pour), completed at once from
// the pump's figures; the till takes it as an open order to be paid. The nozzle stays free.
void FuelingAnswerRun::adopt_finished_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour) {
  const std::string nozzle_id = *nozzle.id;
  const std::uint32_t volume = *pour.volume;
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  auto request = adoption_request(nozzle);
  release();
  const auto dropped = [&](const types::AppError& why) {
    usecases_logger()->warn(
        "finished pour at the pump without an order not adopted (addr={}, nozzle={}, vol={}, amount={}): {}", addr_,
        nozzle_id, volume, pour.amount, types::fmt_app_error(why));
  };
  const auto device_id = station::current_device_id(ctx_);
  if (!device_id) return dropped(device_id.error());
  request.device_id = *device_id;
  // The order and its arming at the billed reading commit together: a core stopped right after
  // finds the pour proven by the totaliser and reads its figures again, never an unarmed order.
  auto order = ctx_.store().in_transaction([&](SQLite::Database& tx) -> Result<OrderEntity> {
    auto made = DORVANT_TRY(insert_dispenser_order(tx, request, catalogue_line_pricing(), now()));
    const auto* line = fueling_line_of(made);
    if (!made.id || !line || !line->fueling_order || !line->fueling_order->id)
      return std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
    DORVANT_TRY(repositories::insert_fueling_arming(database::Conn(tx), *line->fueling_order->id, nozzle_id,
                                                    pour.billed, now()));
    return made;
  });
  if (!order) return dropped(order.error());
  const std::string order_id = *order->id;
  usecases_logger()->warn(
      "finished pour found at the pump without an order (addr={}, nozzle={}, vol={}, amount={}): the pump's "
      "totaliser proves it unbilled, adopted as order {}",
      addr_, nozzle_id, volume, pour.amount, order_id);
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    state.billed_total = pour.total;
    state.unbilled.reset();
  });
  std::optional<PumpRecordFigures> record;
  if (pour.record_number) record = PumpRecordFigures{*pour.record_number, volume, pour.amount};
  previous_pours(ctx_.app().state).with([&](auto& pours) { pours[nozzle_id] = PreviousPour{order_id, record, false}; });

  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  emit_fueling_event(ctx_, hub::ActiveOrder{*order});
  const auto applied = apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, pour.amount, "adopted pour",
                                             ClosedPour::Keep);
  if (!applied) return;
  if (auto done = complete_and_publish(ctx_, applied->order)) {
    replace_active_order(ctx_.active_orders(), *done);
    emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
  }
}

// ---- the previous pour's record ----

std::optional<std::string> FuelingAnswerRun::nozzle_linked_to(const std::string& order_id) {
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.fueling_order_id == order_id; });
  return n != d().nozzles.end() ? n->id : std::nullopt;
}

// The pump delivers (or pauses) on the answering nozzle, else on the only linked one: once that
// is for an order other than the previous pour's, its readings and its record are the new pour's.
void FuelingAnswerRun::note_pour_shown() {
  const auto* linked = nozzle_ ? nullptr : open_fueling_nozzle(d(), std::nullopt);
  const auto nozzle_id = nozzle_ ? nozzle_ : (linked ? linked->id : std::nullopt);
  if (!nozzle_id) return;
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_id; });
  const auto link = n != d().nozzles.end() ? n->fueling_order_id : std::nullopt;
  previous_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(*nozzle_id);
    if (it != pours.end() && it->second.order_id != link) it->second.next_pour_shown = true;
  });
}

// A pour closed from a tick: its record is still to come.
void FuelingAnswerRun::note_pour_closed(const std::optional<std::string>& nozzle_id, const std::string& order_id) {
  if (!nozzle_id) return;
  previous_pours(ctx_.app().state).with([&](auto& pours) {
    auto& pour = pours[*nozzle_id];
    if (pour.order_id != order_id) pour = PreviousPour{order_id, std::nullopt, false};
  });
}

// A reading is asked for only once the pump has shown a pour (or while a settle window of one is
// open), so a reading that reaches an order whose pour the pump has not shown was asked for the
// previous pour and arrived after the till attached the next order. A pour open since before a
// restart is read back without being shown: its readings are its own.
bool FuelingAnswerRun::previous_pour_reading(const std::string& order_id) {
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!nozzle_id) return false;
  const bool previous = previous_pours(ctx_.app().state).with([&](const auto& pours) {
    const auto it = pours.find(*nozzle_id);
    return it != pours.end() && it->second.order_id != order_id && !it->second.next_pour_shown;
  });
  return previous && !restored_pours(ctx_.app().state).with([&](const auto& p) { return p.contains(order_id); });
}

// A record on a nozzle without an order: the closed order's, or (after a restart) a pour's the
// station does not know of. True for the latter: not the record of the last pour that ended here.
bool FuelingAnswerRun::note_unclaimed_record(const PumpRecordFigures& figures) {
  if (!nozzle_) return false;
  return previous_pours(ctx_.app().state).with([&](auto& pours) {
    auto& pour = pours[*nozzle_];
    if (pour.record == figures) return false;
    if (!pour.record && !pour.next_pour_shown && pour.order_id) {
      pour.record = figures;
      return false;
    }
    pour = PreviousPour{std::nullopt, figures, false};
    return true;
  });
}

// True when the record is the previous pour's, reaching an order whose pour the pump has not
// shown; otherwise the record is the order's and is remembered as its pour's.
bool FuelingAnswerRun::previous_pour_record(const std::string& nozzle_id, const std::string& order_id,
                                            const PumpRecordFigures& figures) {
  return previous_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(nozzle_id);
    if (it != pours.end()) {
      auto& pour = it->second;
      if (pour.order_id != order_id && !pour.next_pour_shown && (!pour.record || pour.record == figures)) {
        pour.record = figures;
        return true;
      }
    }
    pours[nozzle_id] = PreviousPour{order_id, figures, false};
    return false;
  });
}

void FuelingAnswerRun::on_transaction(const bs::ReadTransaction& tx) {
  // Only a Sanki record numbers its transaction (a Shelf one carries the frame's index, which
  // changes with every answer): the others' records compare by their figures alone.
  const bool numbered = d().port && d().port->protocol == records::DispenserProtocolType::Sanki;
  const PumpRecordFigures figures{numbered ? tx.snr : std::uint8_t{0}, tx.volume, tx.amount};
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle) {
    const bool unknown = note_unclaimed_record(figures);
    const bool asked = unbilled_total_pending();
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}): no fueling_order_id on the nozzle this address points at", addr_,
        tx.snr);
    // A record that is not the last pour's may be a pour nobody billed; one asked for after the
    // totaliser moved is the last pour's figures, unless its number says it is the closed one's.
    if (unknown || (asked && !numbered)) on_unbilled_figures(tx.volume, tx.amount, figures.snr);
    return;
  }
  const auto order_id = *nozzle->fueling_order_id;
  // The pump closes it on the follow-up its port queued after the record; the order waits for its own.
  if (nozzle->id && previous_pour_record(*nozzle->id, order_id, figures)) {
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}, vol={}, amount={}): the pump still reports the previous pour, "
        "order {} has not poured yet",
        addr_, tx.snr, tx.volume, tx.amount, order_id);
    return;
  }
  // The pump's record is final: it may correct a pour closed from a tick, but never a paid one.
  const auto held = find_active_order(ctx_.active_orders(), order_id);
  const auto closed = held && held->payments.empty() ? ClosedPour::Overwrite : ClosedPour::Drop;
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, tx.volume, tx.amount, "transaction data", closed);
  if (!applied) return;
  usecases_logger()->info("closing fueling from SANKI transaction (addr={}, snr={}, vol={}, amount={})", addr_, tx.snr,
                          tx.volume, tx.amount);
  release();
  auto done = complete_and_publish(ctx_, applied->order);
  if (!done) return;
  if (!replace_active_order(ctx_.active_orders(), *done)) {
    usecases_logger()->warn("transaction data (addr={}, snr={}): order {} left active_orders while it was being closed",
                            addr_, tx.snr, order_id);
  }
  emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
}

void FuelingAnswerRun::close_pour(const std::string& order_id, std::uint32_t volume, std::uint32_t amount,
                                  std::string_view label) {
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, label, ClosedPour::Keep);
  if (!applied || !applied->was_open) return;
  usecases_logger()->info("closing fueling on {} (addr={}, order={}, vol={}, amount={})", label, addr_, order_id,
                          volume, amount);
  if (auto done = complete_and_publish(ctx_, applied->order)) {
    replace_active_order(ctx_.active_orders(), *done);
    emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
  }
}

void FuelingAnswerRun::on_card(std::uint32_t card_number) {
  release();
  const auto hw_id = card_hw_id(card_number);
  std::optional<records::CardEntity> card;
  if (auto lease = ctx_.store().acquire()) {
    if (auto found = repositories::find_card_by_hw_id(database::Conn(lease->db()), hw_id)) card = std::move(*found);
  }
  if (!card) return emit_fueling_event(ctx_, hub::CardReadError{hw_id, "card_not_found"});
  if (auto refusal = card_read_refusal(*card, now()))
    return emit_fueling_event(ctx_, hub::CardReadError{hw_id, *refusal});
  emit_fueling_event(ctx_, hub::CardRead{std::move(*card)});
}

void FuelingAnswerRun::on_error_code(std::uint8_t code) {
  if (auto decoded = decode_dispenser_error_code(code)) {
    d().error = *decoded;
  } else {
    d().error.reset();
  }
  emit_dispenser_copy();
}

template <class... Fs>
struct FuelingAnswerVisitor : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
FuelingAnswerVisitor(Fs...) -> FuelingAnswerVisitor<Fs...>;

void FuelingAnswerRun::run(const records::BsAnswer& answer) {
  entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  default_pump_ = default_protocol_pump(d());
  forget_inactive_links();
  if (const auto* status = std::get_if<bs::DispenserState>(&answer); status && idle_on_unselected_nozzle(status->state))
    return;
  if (nozzle_) d().selected_nozzle_id = nozzle_;

  std::visit(FuelingAnswerVisitor{
                 [&](const bs::ReadUnitPrice&) { serial(); },
                 [&](const bs::ReadMoneyTotalizer&) { serial(); },
                 [&](const bs::ReadVolumeTotalizer&) { serial(); },
                 [&](const bs::ReadConfig&) { serial(); },
                 [&](const bs::ReadSoftwareVersion&) { serial(); },
                 [&](const bs::ReadVolumeUnit&) { serial(); },
                 [&](const bs::ReadAllTotals&) { serial(); },
                 [&](const bs::ReadTotal& t) {
                   logging::print_out("ReadTotal received: volume=" + std::to_string(t.volume) +
                                      ", amount=" + std::to_string(t.amount));
                   on_total(t.volume);
                   serial();
                 },
                 [&](const bs::ReadShiftTotal& t) {
                   logging::print_out("ReadShiftTotal received: volume=" + std::to_string(t.volume) +
                                      ", amount=" + std::to_string(t.amount));
                   serial();
                 },
                 [&](const bs::ReadKBPreset& p) {
                   logging::print_out("ReadKBPreset received: type=" + std::string(types::enum_name(p.preset_type)) +
                                      ", value=" + std::to_string(p.value));
                   send(K::ResetKbPresetFlag);
                   serial();
                 },
                 [&](const bs::NozzleSelected& s) {
                   if (s.ok) {
                     usecases_logger()->info("pump accepted the nozzle switch (addr={})", addr_);
                   } else {
                     usecases_logger()->warn("pump refused to switch its active nozzle (addr={})", addr_);
                   }
                   serial();
                 },
                 [&](const bs::ReadErrorCode& e) { on_error_code(e.code); },
                 [&](const bs::WriteAmountPreset&) { on_preset_ack(); },
                 [&](const bs::WriteVolumePreset&) { on_preset_ack(); },
                 [&](const bs::DispenserState& s) { on_status(s.state); },
                 [&](const bs::ReadFuelingData& t) { on_tick(t.volume, t.amount); },
                 [&](const bs::ReadTransaction& t) { on_transaction(t); },
                 [&](const bs::PresetRefused&) { on_preset_refused(); },
                 [&](const bs::ReadCardId& c) { on_card(c.card_id); },
                 [&](const bs::StartFueling& st) { on_start_accepted(st.ok); },
                 [&](const auto&) {},  // acknowledgements: nothing beyond the entry steps
             },
             answer);
}

}  // namespace

void handle_dispenser_response(const station::CommandContext& ctx, const records::DispenserResponse& response,
                               const FuelingResponseServices& services) {
  station::mark_dispenser_activity(ctx, response.address.side);
  const auto* answer = std::get_if<records::BsAnswer>(&response.answer);
  if (!answer) return;
  retry_pending_completions(ctx);
  if (!response.address.side) return;
  FuelingAnswerRun(ctx, response, services).run(*answer);
}

void note_pours_to_recover(host::AppHandle& app, const std::vector<records::OrderEntity>& orders) {
  const auto store = app.state.try_get<database::DataStore>();
  for (const auto& order : orders) {
    const auto* line = fueling_line_of(order);
    if (!order.id || !line || !line->fueling_order || line->fueling_order->d_move) continue;
    const auto& pour = *line->fueling_order;
    PourRecovery recovery;
    // Figures in the line were the pump's, read while it poured for this order.
    recovery.proven = !pour.volume.is_zero() || !pour.amount.is_zero();
    if (store && pour.id) {
      auto armed = [&]() -> types::Result<std::optional<std::uint64_t>> {
        auto lease = DORVANT_TRY(store->acquire());
        return repositories::find_fueling_arming(database::Conn(lease.db()), *pour.id);
      }();
      if (armed) {
        recovery.armed_total = *armed;
      } else {
        usecases_logger()->warn("totaliser of order {} at arming not read: {}", *order.id,
                                types::fmt_app_error(armed.error()));
      }
    }
    restored_pours(app.state).with([&](auto& pours) { pours.emplace(*order.id, recovery); });
  }
}

std::vector<std::string> pours_to_recover(const station::CommandContext& ctx) {
  return restored_pours(ctx.app().state).with([](const auto& pours) {
    std::vector<std::string> ids;
    ids.reserve(pours.size());
    for (const auto& [id, step] : pours) ids.push_back(id);
    return ids;
  });
}

std::vector<std::string> pending_fueling_completions(const station::CommandContext& ctx) {
  return pending_completions(ctx).with([](const auto& pending) {
    std::vector<std::string> ids;
    ids.reserve(pending.size());
    for (const auto& [id, last] : pending) ids.push_back(id);
    return ids;
  });
}

}  // namespace dorvant::usecases
