/*
 * Turns one pump answer into changes of the dispenser's state and its order, follow-up commands
 * and hub events. An answer enters through handle_dispenser_response, which first retries
 * completions that failed earlier and then lets a short-lived AnswerRun dispatch on the answer's
 * kind. Status answers drive starting, settling and the fate of a refused preset; fuelling ticks
 * feed the counters into the active order and may close it. The dispenser entry is held for
 * writing while its fields are needed and given back before an order is created, completed or
 * removed.
 */
#include "domain/usecases/fueling_response.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include <boost/asio/steady_timer.hpp>

#include "domain/usecases/active_order_list.hpp"
#include "domain/usecases/fueling_response_support.hpp"
#include "domain/usecases/order_creation.hpp"
#include "domain/usecases/order_deletion.hpp"
#include "domain/usecases/order_hooks.hpp"
#include "domain/usecases/order_store_creation.hpp"
#include "domain/usecases/order_store_fuelling.hpp"
#include "domain/usecases/usecases_log.hpp"
#include "infrastructure/repositories/card_repository.hpp"
#include "infrastructure/repositories/fueling_order_repository.hpp"
#include "infrastructure/repositories/order_repository.hpp"
#include "shared/ctx/dispenser_routing.hpp"
#include "shared/ctx/event_hub.hpp"
#include "shared/ctx/liveness.hpp"
#include "shared/host/executor.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

namespace bs = records::bs;
namespace hub = records::hub;
using K = ctx::DispenserCommandKind;
using records::DispenserEntity;
using records::OrderEntity;

constexpr std::chrono::seconds kCompletionRetrySpacing{1};

// Orders whose completion failed, with the monotonic time of the last attempt.
struct PendingCompletions : ctx::Guarded<std::map<std::string, types::MonotonicTime>> {};

PendingCompletions& pending_completions(const ctx::CommandContext& ctx) {
  auto& state = ctx.app().state;
  if (auto found = state.try_get<PendingCompletions>()) return *found;
  state.manage(std::make_shared<PendingCompletions>());  // a racing first use keeps the first one
  return *state.try_get<PendingCompletions>();
}

std::string optional_text(const std::optional<std::string>& v) { return v ? "Some(\"" + *v + "\")" : "None"; }

void emit_event(const ctx::CommandContext& ctx, records::HubEvent event) {
  ctx::emit_hub_event(ctx.app(), std::move(event));
}

// The command to the answering nozzle, else to its side.
ctx::RoutedCommand answering_side(const std::optional<std::string>& nozzle, const std::string& side, K kind) {
  if (nozzle) return ctx::NozzleTarget{*nozzle, {kind}};
  return ctx::SideTarget{side, {kind}};
}

// One answer on its way through the handler.
class AnswerRun {
 public:
  // side_ is taken from an optional without a test, so the caller must have made sure that the
  // answer names a side.
  AnswerRun(const ctx::CommandContext& ctx, const records::DispenserResponse& response,
            const FuelingResponseServices& services)
      : ctx_(ctx),
        response_(response),
        services_(services),
        addr_(response.address.address),
        nozzle_(response.address.nozzle),
        side_(*response.address.side) {}

  void run(const records::BsAnswer& answer);

 private:
  // Valid only while entry_ is held: after release() this would dereference an empty optional,
  // until write(side_) has filled entry_ again.
  DispenserEntity& d() { return **entry_; }
  void release() { entry_.reset(); }
  types::UtcTime now() const { return ctx_.clock().now_utc(); }
  void serial() { emit_event(ctx_, hub::DispenserSerial{response_}); }
  // To the answering nozzle, else to the side.
  // An undeliverable command is logged by the routing layer; the pump's next answer tells.
  void send(K kind) const { (void)ctx::route_dispenser_command(ctx_, answering_side(nozzle_, side_, kind)); }
  void emit_dispenser_copy() {
    auto copy = d();
    release();
    emit_event(ctx_, hub::Dispenser{std::move(copy)});
  }

  bool idle_on_unselected_nozzle(const records::DispenserFuelingState& s);
  void on_status(const records::DispenserFuelingState& s);
  bool refused_preset_on_status(const records::DispenserFuelingState& s);
  void on_preset_ack();
  void on_preset_refused();
  void on_tick(std::uint32_t volume, std::uint32_t amount);
  void tick_with_order(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  void adopt(const records::NozzleEntity& nozzle, std::uint32_t volume, std::uint32_t amount);
  void on_transaction(const bs::ReadTransaction& tx);
  void close_pour(const std::string& order_id, std::uint32_t volume, std::uint32_t amount, std::string_view label);
  void on_card(std::uint32_t card_number);
  void on_error_code(std::uint8_t code);

  const ctx::CommandContext& ctx_;
  const records::DispenserResponse& response_;
  const FuelingResponseServices& services_;
  std::uint8_t addr_;
  std::optional<std::string> nozzle_;
  std::string side_;
  std::optional<ctx::DispenserMap::WriteHandle> entry_;
};

// ---- completion and its retry ----

// Completes the pour of the order copy and publishes it; a failure is kept for a retry.
std::optional<OrderEntity> complete_and_publish(const ctx::CommandContext& ctx, const OrderEntity& order) {
  // On success the caller still has to put the returned order into the active list and emit it. On
  // failure the order is queued under its id with the present time, so the first retry waits a
  // full spacing; an order without an id is only logged.
  auto done = complete_fueling(ctx.store(), order, catalogue_line_pricing(), stored_product_balance());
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
void retry_pending_completions(const ctx::CommandContext& ctx) {
  const auto now = ctx.clock().now_monotonic();
  std::vector<std::string> due;
  // The due ids are collected first and worked on afterwards, because complete_and_publish changes
  // this same map and must not do so while the loop walks it.
  pending_completions(ctx).with([&](auto& pending) {
    for (auto& [id, last] : pending) {
      if (now - last < kCompletionRetrySpacing) continue;
      // Stamped before the attempt, so another answer does not try again at once. A failure at
      // 10.0 s is passed over at 10.6 s and tried at 11.0 s.
      last = now;
      due.push_back(id);
    }
  });
  for (const auto& id : due) {
    const auto order = find_active_order(ctx.active_orders(), id);
    const auto* line = order ? fueling_line_of(*order) : nullptr;
    // Nothing is left to complete when the order has left the active list, has no fuelling line or
    // already carries d_move; the id is then forgotten.
    if (!line || !line->fueling_order || line->fueling_order->d_move) {
      pending_completions(ctx).with([&](auto& p) { p.erase(id); });
      continue;
    }
    if (auto done = complete_and_publish(ctx, *order)) {
      usecases_logger()->info("fueling of order {} completed on retry", id);
      replace_active_order(ctx.active_orders(), *done);
      emit_event(ctx, hub::ActiveOrder{std::move(*done)});
    }
  }
}

void schedule_later(const ctx::CommandContext& ctx, const FuelingResponseServices& services,
                    std::chrono::milliseconds delay, std::function<void()> task) {
  if (services.run_later) return services.run_later(delay, std::move(task));
  if (ctx.app().executor) {
    // The handler holds a share of its own timer. Were the timer dropped on return, its
    // destruction would cancel the wait and the task would not run.
    auto timer = std::make_shared<boost::asio::steady_timer>(ctx.app().executor->context(), delay);
    timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
      if (!ec) task();
    });
    return;
  }
  // The thread is detached, so the task must own all that it touches.
  std::thread([delay, task = std::move(task)] {
    std::this_thread::sleep_for(delay);
    task();
  }).detach();
}

// ---- the branches ----

bool AnswerRun::idle_on_unselected_nozzle(const records::DispenserFuelingState& s) {
  // For Shelf and Azt an idle status from a nozzle other than the selected one is passed over, so
  // it neither takes over the selection nor overwrites the state of the nozzle in use. With A
  // selected, an idle B is ignored, while a lifted or authorized B goes through and becomes
  // selected. Without a known nozzle, port or selection nothing is filtered.
  if (!nozzle_ || !d().port || !d().selected_nozzle_id) return false;
  const auto p = d().port->protocol;
  if (p != records::DispenserProtocolType::Shelf && p != records::DispenserProtocolType::Azt) return false;
  const bool idle = s.nozzle_down && !s.authorized && !s.start && !s.pause && !s.is_error;
  return idle && *nozzle_ != *d().selected_nozzle_id;
}

void AnswerRun::on_status(const records::DispenserFuelingState& s) {
  // The follow-up reads look at the state before this answer, the error read at the new one. So
  // when start has just dropped, one more ReadFueling goes out, and its tick then finds the pump
  // stopped and can open the settle window; a running window keeps the reads going.
  const auto stored = d().fueling_state;
  if (stored.card) send(K::ReadCardId);
  if (stored.pause || stored.start || d().settling) send(K::ReadFueling);
  if (stored.kb_preset) send(K::ReadPreset);
  if (s.is_error) send(K::ReadErrorCode);
  d().fueling_state = s;

  // True means the answer is used up and entry_ is empty, so nothing below may touch d().
  if (refused_preset_on_status(s)) return;

  // Pumps of the default protocol get their start here, when should_send_start agrees; the others
  // get it after the preset's acknowledgement, in on_preset_ack.
  if (default_protocol_pump(d())) {
    const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
    const auto order_id = nozzle ? nozzle->fueling_order_id : std::nullopt;
    const bool start = ctx_.active_orders().with([&](const auto& orders) {
      return should_send_start(s, d().settling.has_value(), orders, order_id, d().no_auto_start_order_id);
    });
    if (start) {
      usecases_logger()->info("nozzle lifted with an open order (addr={}): sending start", addr_);
      send(K::StartFueling);
    }
  }

  // A new start means the pour went on, so the window is dropped. A window that has been quiet too
  // long is closed from the counters it holds, without waiting for another tick; when no nozzle
  // has an open order, the status is handled as usual below.
  if (d().settling) {
    if (s.start) {
      d().settling.reset();
      emit_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
    } else if (settle_quiet_for_2s(*d().settling, now())) {
      const auto window = *d().settling;
      d().settling.reset();
      emit_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
      if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_)) {
        const auto order_id = *nozzle->fueling_order_id;
        usecases_logger()->info(
            "settle window ended (addr={}, vol={}, amount={}): the pump stopped answering the fueling read", addr_,
            window.volume, window.amount);
        release();
        close_pour(order_id, window.volume, window.amount, "settle ceiling");
        return;
      }
    }
  }

  // An error that has gone is published with the whole dispenser, then the status itself; the
  // return keeps the status from being sent twice.
  if (!s.is_error && d().error) {
    d().error.reset();
    emit_dispenser_copy();
    serial();
    return;
  }
  if (s != stored) serial();
}

bool AnswerRun::refused_preset_on_status(const records::DispenserFuelingState& s) {
  // A refusal noted by on_preset_refused is settled here by a later status of the same nozzle. An
  // answer without a nozzle leaves the note waiting, and so does one from another nozzle while the
  // order is still linked. Once an answer with a known nozzle finds the link gone, the note is
  // dropped without an event.
  if (!d().pending_refused_preset) return false;
  const auto pending = *d().pending_refused_preset;
  const bool linked = std::ranges::any_of(
      d().nozzles, [&](const auto& n) { return n.id == pending.nozzle_id && n.fueling_order_id == pending.order_id; });
  if (!(nozzle_ && *nozzle_ == pending.nozzle_id && linked)) {
    if (nozzle_ && !linked) d().pending_refused_preset.reset();
    return false;
  }
  // A busy or faulty side does not confirm the refusal, so the order is kept and the event carries
  // no order id; on_status then goes on with this answer.
  if (s.start || s.pause || s.authorized || s.is_error) {
    usecases_logger()->warn("refused preset not confirmed (addr={}, order={}): the side is busy \u2014 the order stays",
                            addr_, pending.order_id);
    d().pending_refused_preset.reset();
    emit_event(ctx_, hub::FuelingStartRefused{pending.nozzle_id, std::nullopt});
    return false;
  }

  // Cleared while the entry is still held, so a second idle status does not start the removal
  // again.
  d().pending_refused_preset.reset();
  release();
  serial();
  bool removed = false;
  // The stored order decides, not the active list's copy: it is removed only when
  // order_not_started holds.
  if (auto order = repositories::find_order_by_id(ctx_.store(), pending.order_id); !order) {
    usecases_logger()->warn("refused preset: order {} not read back: {}", pending.order_id,
                            types::fmt_app_error(order.error()));
  } else if (order_not_started(*order)) {
    const auto& targets = services_.targets ? *services_.targets : repositories::table_hold_targets();
    if (auto gone = soft_delete_order(ctx_.store(), ctx_.active_orders(), pending.order_id, targets,
                                      stored_product_balance(), order_hooks().get());
        !gone) {
      usecases_logger()->warn("refused preset: order {} not removed: {}", pending.order_id,
                              types::fmt_app_error(gone.error()));
    } else {
      removed = true;
      // The entry is taken anew and may have changed meanwhile, so only nozzles that still point
      // at the removed order are unlinked.
      if ((entry_ = ctx_.dispensers().write(side_))) {
        for (auto& n : d().nozzles) {
          if (n.fueling_order_id == pending.order_id) n.fueling_order_id.reset();
        }
        emit_dispenser_copy();
      }
      usecases_logger()->info("refused preset confirmed by an idle poll: order {} removed", pending.order_id);
    }
  }
  // Sent whether or not the removal worked; the order id goes along only when the order was
  // removed.
  emit_event(ctx_,
             hub::FuelingStartRefused{pending.nozzle_id, removed ? std::optional(pending.order_id) : std::nullopt});
  return true;
}

void AnswerRun::on_preset_ack() {
  // These pumps are started from on_status instead, so the acknowledgement needs no action.
  if (default_protocol_pump(d())) return;
  release();
  // A copy of the context: the scheduled start outlives this answer.
  schedule_later(ctx_, services_, kStartAfterPresetAck, [ctx = ctx_, nozzle = nozzle_, side = side_] {
    (void)ctx::route_dispenser_command(ctx, answering_side(nozzle, side, K::StartFueling));
  });
}

void AnswerRun::on_preset_refused() {
  // Nothing is removed yet: the refusal is noted only when the nozzle is known and its active
  // order has not started, and a later idle status confirms it. Otherwise an older note is cleared
  // and the refusal is announced at once, without an order id.
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  const auto order_id = nozzle ? nozzle->fueling_order_id : std::nullopt;
  std::optional<OrderEntity> order;
  if (order_id) order = find_active_order(ctx_.active_orders(), *order_id);
  const bool recorded = nozzle_ && order && fueling_not_started(*order);
  usecases_logger()->warn("pump refused the preset (addr={}, order={}, awaiting idle to drop it: {})", addr_,
                          optional_text(order_id), recorded);
  d().pending_refused_preset = recorded ? std::optional(records::RefusedPreset{*nozzle_, *order_id}) : std::nullopt;
  release();
  if (!recorded) emit_event(ctx_, hub::FuelingStartRefused{nozzle_, std::nullopt});
}

void AnswerRun::on_tick(std::uint32_t volume, std::uint32_t amount) {
  // Counters above zero contradict the refusal, so the order must stay. A 0 / 0 reading says
  // nothing and leaves the note in place.
  if ((volume != 0 || amount != 0) && d().pending_refused_preset) {
    usecases_logger()->warn("refused preset not confirmed (addr={}): the pump is pouring \u2014 the order stays",
                            addr_);
    d().pending_refused_preset.reset();
  }
  serial();
  // There are three ways to an order: the nozzle's own link, an active order that holds the
  // nozzle, or a new order made by adopt. Any other outcome, such as an unknown nozzle, drops the
  // reading with a warning.
  if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_)) {
    return tick_with_order(*nozzle->fueling_order_id, volume, amount);
  }

  std::optional<records::NozzleEntity> copy;
  if (nozzle_) {
    const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_; });
    if (n != d().nozzles.end() && n->id) copy = *n;
  }
  NozzleOrderMatch match;
  if (copy) {
    match = ctx_.active_orders().with([&](const auto& orders) {
      return find_order_holding_nozzle(d().fueling_state, volume, amount, *copy->id, orders,
                                       d().no_auto_start_order_id);
    });
  }
  if (match.kind == NozzleOrderMatch::Kind::Found) {
    usecases_logger()->warn("fueling tick found its order again (addr={}, order={})", addr_, match.order_id);
    // The link is restored so that the next tick finds its order the direct way.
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

void AnswerRun::tick_with_order(const std::string& order_id, std::uint32_t volume, std::uint32_t amount) {
  const bool own = own_transaction_pump(d());
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "fueling tick", ClosedPour::Drop);
  if (!applied) return;
  const auto& stored = d().fueling_state;
  // The gate opens when an order that was still open meets a pump that has stopped. Where
  // own_transaction_pump holds, a pause still counts as pouring: with start false and pause true
  // the gate stays shut, while for other pumps it opens.
  const bool gate = applied->was_open && !(own ? (stored.start || stored.pause) : stored.start);
  const auto step = settle_step(gate, own, d().settling, volume, amount, now());
  const auto before = d().settling;
  if (step.close) {
    d().settling.reset();
  } else {
    if (!before && step.window) {
      usecases_logger()->info("settle window opened (addr={}, vol={}, amount={})", addr_, volume, amount);
    }
    d().settling = step.window;
  }
  const auto after = d().settling;
  release();
  if (!same_settle_window(before, after)) emit_event(ctx_, hub::DispenserSettling{side_, after});

  // A closing tick returns before the plain counter save. If completion fails, no order event goes
  // out and the retry queue takes over.
  if (step.close) {
    usecases_logger()->info(
        "closing fueling from a realtime tick (addr={}, order={}, vol={}, amount={}, waited_for_the_counter={})", addr_,
        order_id, volume, amount, !own);
    if (auto done = complete_and_publish(ctx_, applied->order)) {
      replace_active_order(ctx_.active_orders(), *done);
      emit_event(ctx_, hub::ActiveOrder{std::move(*done)});
    }
    return;
  }
  if (repositories::update_fueling_order(ctx_.store(), applied->fueling_order)) {
    emit_event(ctx_, hub::ActiveOrder{applied->order});
  }
}

void AnswerRun::adopt(const records::NozzleEntity& nozzle, std::uint32_t volume, std::uint32_t amount) {
  // The request is filled before release(), as the volume limit comes from the dispenser entry.
  // That limit serves as the preset, else kAdoptedPresetLitres, which is parsed in either case and
  // so must stay a valid number. The price is set only when the nozzle's tank and product are
  // known.
  DispenserOrderRequest request;
  request.preset = d().max_single_volume.value_or(*types::Decimal::parse(kAdoptedPresetLitres));
  request.preset_type = records::PresetType::Volume;
  request.nozzle = nozzle;
  if (nozzle.tank && nozzle.tank->product) request.price = nozzle.tank->product->sale_price;
  release();

  const auto dropped = [&](const types::AppError& why) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, vol={}, amount={}): pour without an order could not be adopted: {}", addr_,
        volume, amount, types::fmt_app_error(why));
  };
  const auto device_id = ctx::current_device_id(ctx_);
  if (!device_id) return dropped(device_id.error());
  request.device_id = *device_id;
  auto order = create_dispenser_order(ctx_.store(), request, catalogue_line_pricing());
  if (!order) return dropped(order.error());
  if (!order->id) return dropped(types::AppError::Dispenser("order_not_found"));
  const std::string order_id = *order->id;

  usecases_logger()->warn("pour without an order adopted (addr={}, nozzle={}, order={})", addr_,
                          optional_text(nozzle.id), optional_text(order->id));
  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  // The side is looked up again and may have gone; then only the nozzle link is skipped.
  if ((entry_ = ctx_.dispensers().write(side_))) {
    for (auto& n : d().nozzles) {
      if (n.id == nozzle.id) n.fueling_order_id = order_id;
    }
    emit_dispenser_copy();
  }
  emit_event(ctx_, hub::ActiveOrder{*order});

  // The reading that led to the adoption is applied to the new order at once instead of being
  // lost.
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "adopted pour", ClosedPour::Keep);
  if (!applied) return;
  if (repositories::update_fueling_order(ctx_.store(), applied->fueling_order)) {
    emit_event(ctx_, hub::ActiveOrder{applied->order});
  }
}

void AnswerRun::on_transaction(const bs::ReadTransaction& tx) {
  // The nozzle's link is the only way to the order here: unlike a tick, a transaction neither
  // searches the active orders for the nozzle nor adopts a pour.
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle) {
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}): no fueling_order_id on the nozzle this address points at", addr_,
        tx.snr);
    return;
  }
  const auto order_id = *nozzle->fueling_order_id;
  // The pump's record is final: it may correct a pour closed from a tick, but never a paid one.
  const auto held = find_active_order(ctx_.active_orders(), order_id);
  // Without payments the record overwrites closed counters; with a payment, or when the order is
  // not in the list, Drop is passed.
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
  emit_event(ctx_, hub::ActiveOrder{std::move(*done)});
}

void AnswerRun::close_pour(const std::string& order_id, std::uint32_t volume, std::uint32_t amount,
                           std::string_view label) {
  // Called with the entry already released. was_open lets only the first close through, so a pour
  // that a tick or a transaction has closed is not completed again.
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, label, ClosedPour::Keep);
  if (!applied || !applied->was_open) return;
  usecases_logger()->info("closing fueling on {} (addr={}, order={}, vol={}, amount={})", label, addr_, order_id,
                          volume, amount);
  if (auto done = complete_and_publish(ctx_, applied->order)) {
    replace_active_order(ctx_.active_orders(), *done);
    emit_event(ctx_, hub::ActiveOrder{std::move(*done)});
  }
}

void AnswerRun::on_card(std::uint32_t card_number) {
  release();
  const auto hw_id = card_hw_id(card_number);
  std::optional<records::CardEntity> card;
  // No lease, a failed query and an unknown card all end as card_not_found.
  if (auto lease = ctx_.store().acquire()) {
    if (auto found = repositories::find_card_by_hw_id(database::Conn(lease->db()), hw_id)) card = std::move(*found);
  }
  if (!card) return emit_event(ctx_, hub::CardReadError{hw_id, "card_not_found"});
  if (auto refusal = card_read_refusal(*card, now())) return emit_event(ctx_, hub::CardReadError{hw_id, *refusal});
  emit_event(ctx_, hub::CardRead{std::move(*card)});
}

void AnswerRun::on_error_code(std::uint8_t code) {
  // A code that decodes to no error clears the stored one; either way the whole dispenser is
  // published instead of the raw answer.
  if (auto decoded = decode_dispenser_error_code(code)) {
    d().error = *decoded;
  } else {
    d().error.reset();
  }
  emit_dispenser_copy();
}

// Joins the lambdas into one overload set for std::visit. A lambda that takes the exact type wins
// over the generic one, so a new answer kind is silently ignored until it gets its own.
template <class... Fs>
struct FuelingAnswerVisitor : Fs... {
  using Fs::operator()...;
};

void AnswerRun::run(const records::BsAnswer& answer) {
  entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  // Must come before the selection is updated, or the answering nozzle would already be the
  // selected one and the test could not hold.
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
                   // on_status asks for the preset while kb_preset is set, so the reset is sent
                   // once the value has been read.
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
                 [&](const auto&) {},  // acknowledgements: nothing beyond the entry steps
             },
             answer);
}

}  // namespace

void handle_dispenser_response(const ctx::CommandContext& ctx, const records::DispenserResponse& response,
                               const FuelingResponseServices& services) {
  // The order matters: activity is noted for any answer, completions are retried for any BsAnswer
  // even without a side, and only then is the side required, which AnswerRun relies on.
  ctx::mark_dispenser_activity(ctx, response.address.side);
  const auto* answer = std::get_if<records::BsAnswer>(&response.answer);
  if (!answer) return;
  retry_pending_completions(ctx);
  if (!response.address.side) return;
  AnswerRun(ctx, response, services).run(*answer);
}

// Gives a snapshot of the ids in ascending order, which is the map's own order; the queue stays as
// it is.
std::vector<std::string> pending_fueling_completions(const ctx::CommandContext& ctx) {
  return pending_completions(ctx).with([](const auto& pending) {
    std::vector<std::string> ids;
    for (const auto& [id, last] : pending) ids.push_back(id);
    return ids;
  });
}

}  // namespace dorvant::usecases
