// The answer path and the presets: an acknowledgement and the start it schedules, a refusal and
// the idle status that confirms it, and the release of an order that never poured (its pump
// disarmed first).
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/orders/order_repository.hpp"
#include "station/event_hub.hpp"
#include "shared/host/executor.hpp"

namespace dorvant::usecases {

namespace {

namespace hub = records::hub;
using K = station::DispenserCommandKind;
using records::OrderEntity;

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

}  // namespace

void keep_start_sent(const station::CommandContext& ctx, const std::string& order_id,
                     std::optional<types::UtcTime> at) {
  const auto order = find_active_order(ctx.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order || !line->fueling_order->id) return;
  const auto kept = [&]() -> types::Result<void> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repositories::note_fueling_start_sent(database::Conn(lease.db()), *line->fueling_order->id,
                                                 at ? *at : ctx.clock().now_utc());
  }();
  if (!kept) {
    usecases_logger()->warn("start of order {} not kept on its record: {}; it goes to the pump all the same", order_id,
                            types::fmt_app_error(kept.error()));
  }
}

// A preset acknowledgement is its order's only while that order is armed on the nozzle with its
// preset sent (not held back for the totaliser). On Sanki and Azt each acknowledgement schedules
// a start; one that reaches no such order (the order was refused, removed or closed first)
// starts nothing, and the scheduled start goes only if the preset is still the live order's
// when it is due.
void FuelingAnswerRun::on_preset_ack() {
  const auto disarmed_for = note_disarm_answered();
  const bool disarmed = disarmed_for.has_value();
  if (disarmed_for && response_.own) note_inquiry_disarm_answered(*disarmed_for, true);
  std::optional<std::pair<std::string, std::string>> acknowledged;  // nozzle id, order id
  // The zero preset's answer is never the acknowledgement of the order's own preset (an order
  // whose preset's answer never came stays armed on the nozzle while its pump is disarmed).
  if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_); nozzle && nozzle->id && !disarmed) {
    const auto order_id = *nozzle->fueling_order_id;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*nozzle->id];
      if (!state.armed || state.armed->order_id != order_id || state.armed->held_preset) return;
      // Answered while a pour keyed at the pump runs: the pump may not hold it (met_pour); it goes
      // once more when that pour has ended.
      if (state.armed->met_pour) return;
      state.armed->preset_acknowledged = true;
      // From the scheduled start on, the statuses count towards sending it again (see
      // watch_armed_order): a start lost on the line leaves the pump holding the preset.
      state.armed->statuses = 0;
      state.armed->waiting_since = answer_clock_now() + kStartAfterPresetAck;
      acknowledged.emplace(*nozzle->id, order_id);
    });
  }
  if (default_protocol_pump(d())) return;
  release();
  if (!acknowledged) {
    if (disarmed) return;  // the zero preset's answer: nothing to start
    usecases_logger()->warn("preset acknowledged with no order waiting for it (addr={}): no start", addr_);
    return;
  }
  // Copies of the context and of the nozzles' memory: the scheduled start outlives this answer.
  // The time it is due is read now: the context's clock is the station's, which it may outlive.
  schedule_fueling_start(
      ctx_, services_, kStartAfterPresetAck,
      [ctx = ctx_, nozzles = ctx_.app().state.try_get<FuelingNozzles>(), nozzle = nozzle_, side = side_,
       acknowledged = *acknowledged, addr = addr_, due = ctx_.clock().now_utc() + kStartAfterPresetAck] {
        const auto& [nozzle_id, order_id] = acknowledged;
        if (!nozzles || !acknowledged_preset_live(ctx, *nozzles, side, nozzle_id, order_id)) {
          usecases_logger()->warn(
              "start after the preset acknowledgement not sent (addr={}, order={}): the order is "
              "no longer the nozzle's, or it was refused or closed",
              addr, order_id);
          return;
        }
        nozzles->with([&](auto& states) {
          auto& armed = states[nozzle_id].armed;
          if (armed && armed->order_id == order_id) armed->note_start_handed(answer_clock_now());
        });
        keep_start_sent(ctx, order_id, due);
        // An undeliverable start is logged by the routing layer; the pump stays
        // idle and its next answer tells the till.
        (void)station::route_dispenser_command(ctx, answering_side(nozzle, side, K::StartFueling));
      });
}

void FuelingAnswerRun::on_preset_refused() {
  // An Azt pump refuses a zero preset as it refuses any other: the pump keeps the preset of the
  // order the till let go of.
  if (const auto kept = take_refused_disarm(0)) {
    d().fueling_state.authorized = true;
    emit_dispenser_copy();
    return emit_fueling_event(ctx_, hub::NozzleStillAuthorized{*nozzle_, *kept});
  }
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  const auto order_id = nozzle ? nozzle->fueling_order_id : std::nullopt;
  std::optional<OrderEntity> order;
  if (order_id) order = find_active_order(ctx_.active_orders(), *order_id);
  const bool recorded = nozzle_ && order && fueling_not_started(*order);
  usecases_logger()->warn("pump refused the preset (addr={}, order={}, awaiting the next status to confirm it: {})",
                          addr_, optional_order_text(order_id), recorded);
  d().pending_refused_preset = recorded ? std::optional(records::RefusedPreset{*nozzle_, *order_id}) : std::nullopt;
  release();
  if (!recorded) emit_fueling_event(ctx_, hub::FuelingStartRefused{nozzle_, std::nullopt});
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
  // The order's preset went to the pump: the refusal may be another request's answer, come past
  // the link's window (the pump took the preset all the same). The pump is asked what it did.
  std::optional<std::uint64_t> armed_total;
  const bool sent = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(pending.nozzle_id);
    if (it == nozzles.end() || !it->second.armed || it->second.armed->order_id != pending.order_id ||
        it->second.armed->held_preset || !it->second.armed->armed_total)
      return false;
    armed_total = it->second.armed->armed_total;
    return true;
  });
  if (sent) {
    d().pending_refused_preset.reset();
    usecases_logger()->warn(
        "refusal of the preset of order {} not confirmed yet (addr={}): the pump is asked whether it took it, the "
        "order stays the owner of what it pours",
        pending.order_id, addr_);
    begin_preset_inquiry(pending.order_id, armed_total);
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

// A preset that went to the pump and whose answer never came (or came as a refusal, which may be
// another request's answer come past the link's window) is an unknown outcome, never a refusal:
// the pump may hold the preset, or pour it. The order stays the owner of whatever the pump pours
// for it and is read back as a pour open across a restart is (recover_restored_pour): the pump's
// totaliser past the order's arming proves its pour, billed to the order once; a pump with its
// own transaction that shows the preset held gets its start; the order is released (its pump
// disarmed first, its holds given back, the page told by FuelingStartRefused) only once a
// totaliser read after the decision shows the pump never poured for it. Readings that do not
// come keep it asked, never released. `armed_total`: the totaliser the order stored at arming
// (none: nothing can prove a pour, and the order is released as unpoured).
void FuelingAnswerRun::begin_preset_inquiry(const std::string& order_id, std::optional<std::uint64_t> armed_total) {
  PourRecovery inquiry;
  inquiry.armed_total = armed_total;
  inquiry.preset_unconfirmed = true;
  // The status this was decided on counts: the first request goes out on it.
  inquiry.asked_at = answered_monotonic();
  restored_pours(ctx_.app().state).with([&](auto& pours) { pours.insert_or_assign(order_id, inquiry); });
}

// Removes an order that never poured, gives its holds back and unlinks its nozzle; its pump is
// disarmed first. False (after a warning) when the removal failed: the order, which never poured,
// stays open on a disarmed pump. The dispenser entry must not be held.
//
// A nozzle whose sale is gone (closed, released, deleted) holds no preset on the pump once the
// line answers; a pour made against a stale preset is billed once as a recovered order. Every
// protocol is disarmed here, not only those that run a preset on the lift: a preset left on a
// pump that waits for a start is poured by the next start the pump takes (one a restored pour's
// read-back sends to a pump showing a preset held, or one keyed at the pump), against a sale that
// is gone. A disarm the pump does not answer goes again once the line answers (still_armed_state).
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
  if (protocol) {
    for (const auto& nozzle_id : linked) disarm(nozzle_id, order_id, *protocol);
  }
  const auto& targets = services_.targets ? *services_.targets : repositories::table_hold_targets();
  if (auto gone = soft_delete_order(ctx_.store(), ctx_.active_orders(), order_id, targets, stored_product_balance(),
                                    order_hooks().get(), now());
      !gone) {
    usecases_logger()->warn("order {} not removed: {}", order_id, types::fmt_app_error(gone.error()));
    return false;
  }
  kill_point("unpoured sale removed");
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

// A Shelf pump takes a preset back on a stop. Genuine has no stop, and the other pumps keep a
// preset across a stop (it ends a pour, not the preset's authorisation), so their preset is set
// to zero, its answer awaited (see disarm_command).
//
// `drained`: a zero preset goes on a drained line, its own answer telling whether the pump took it
// off (PourRecovery::disarm_accepted); a stop, which the pump never refuses, goes as it is.
void FuelingAnswerRun::disarm(const std::string& nozzle_id, const std::string& order_id,
                              records::DispenserProtocolType protocol, bool drained) {
  auto command = disarm_command(protocol);
  const bool zero = command.kind == K::PresetVolume;
  command.drained = zero && drained;
  usecases_logger()->info("pump of order {} disarmed (addr={}): {}", order_id, addr_, zero ? "zero preset" : "stop");
  // An order is released here only once its preset had its answer (a refusal, none in time, or
  // never sent): the next answer to a preset is the zero preset's.
  if (zero) note_disarm_sent(ctx_, nozzle_id, order_id, true);
  send_to(nozzle_id, command);
}

// The first status of a nozzle whose last sale went without a pour before the start-up (see
// note_presets_left): the preset that sale may have left on the pump is taken off it, unless a
// pour runs there (the pump poured it: its pour is billed as one nobody sold) or a new sale was
// armed first (its preset takes that one's place). Decided and sent with the open orders held: a
// start arms its order and sends its preset under them, so the disarm never follows it on the line.
void FuelingAnswerRun::clear_left_preset(const records::DispenserFuelingState& s) {
  if (!d().port) return;
  const bool delivering = s.start || s.pause;
  // A status of the side (a Sanki pump names no nozzle while all hang up) speaks for each of them;
  // one that shows a pour without naming its nozzle waits for the next.
  if (!nozzle_ && delivering) return;
  std::vector<std::pair<std::string, bool>> nozzles_here;  // id, linked to an order
  for (const auto& n : d().nozzles) {
    if (n.id && (!nozzle_ || *n.id == *nozzle_)) nozzles_here.emplace_back(*n.id, n.fueling_order_id.has_value());
  }
  const auto command = disarm_command(d().port->protocol);
  ctx_.active_orders().with([&](const auto&) {
    for (const auto& [nozzle_id, linked] : nozzles_here) {
      const auto order_id = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) -> std::optional<std::string> {
        const auto it = nozzles.find(nozzle_id);
        if (it == nozzles.end() || !it->second.left_preset_order) return std::nullopt;
        auto left = std::exchange(it->second.left_preset_order, std::nullopt);
        if (delivering || linked || it->second.armed) return std::nullopt;
        return left;
      });
      if (!order_id) continue;
      usecases_logger()->info("preset of order {} taken off its pump after the restart (addr={}): {}", *order_id, addr_,
                              command.kind == K::PresetVolume ? "zero preset" : "stop");
      if (command.kind == K::PresetVolume) note_disarm_sent(ctx_, nozzle_id, *order_id, true);
      send_to(nozzle_id, command);
    }
  });
}

// The line answers in order: an acknowledgement that comes while a disarm is awaited on the
// nozzle, once the order's own preset has had its answer, is the zero preset's, and the pump
// holds no preset any more. The order the zero preset was sent for, when it is so.
std::optional<std::string> FuelingAnswerRun::note_disarm_answered() {
  if (!nozzle_) return std::nullopt;
  return fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) -> std::optional<std::string> {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || !it->second.disarm_order) return std::nullopt;
    if (it->second.disarm_answers_before > 0) {
      --it->second.disarm_answers_before;  // the order's own preset's
      return std::nullopt;
    }
    it->second.still_armed_order.reset();
    return std::exchange(it->second.disarm_order, std::nullopt);
  });
}

// Only an own answer (DispenserResponse::own) to the drained zero preset accepts it for the
// release: another acknowledgement may be an older request's come late. A refusal, whichever,
// withdraws an acceptance: the pump may hold the preset again, and the order is kept.
void FuelingAnswerRun::note_inquiry_disarm_answered(const std::string& order_id, bool accepted) {
  const bool noted = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end() || !it->second.preset_unconfirmed || !it->second.disarm_sent) return false;
    it->second.disarm_accepted = accepted;
    if (!accepted) {
      it->second.release_total = false;
      it->second.disarm_refused = true;
      it->second.idle_readings = 0;
    }
    return true;
  });
  if (noted && accepted) {
    usecases_logger()->info(
        "pump took the zero preset of order {} (addr={}): a totaliser read after it not past the arming releases "
        "the order",
        order_id, addr_);
  }
}

// A refusal while a disarm is awaited on the nozzle (once the order's own preset has had its
// answer) is the zero preset's: the pump keeps the
// preset of the order the till let go of and pours it on the next lift, for no order (without its
// card or contract). The order, when it is so.
std::optional<std::string> FuelingAnswerRun::take_refused_disarm(std::uint8_t code) {
  if (!nozzle_) return std::nullopt;
  auto order_id = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) -> std::optional<std::string> {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || !it->second.disarm_order) return std::nullopt;
    if (it->second.disarm_answers_before > 0) {
      --it->second.disarm_answers_before;  // the order's own preset's
      return std::nullopt;
    }
    it->second.still_armed_order = std::exchange(it->second.disarm_order, std::nullopt);
    return it->second.still_armed_order;
  });
  if (order_id) {
    note_inquiry_disarm_answered(*order_id, false);
    usecases_logger()->warn(
        "pump refused the zero preset that takes the preset of order {} off it (addr={}, nozzle={}, code=0x{:02X}): "
        "the nozzle stays authorised and pours that preset on its next lift",
        *order_id, addr_, *nozzle_, code);
  }
  return order_id;
}

// The state a status of the answering nozzle is shown with: authorised while its pump still holds
// the preset of an order the till let go of (a Genuine pump reports only the nozzle, so the till
// would show it idle), until the pump pours it. None: the status as it came. A zero preset whose
// answer did not come within kNozzleAnswerStatuses statuses goes again (the answer may have been
// lost on the line); one never answered leaves the nozzle taken as still authorised. No preset
// goes to a nozzle while its status shows a pour running, a zero one included: that pour is the
// pump's own (the kept preset it pours, or one keyed at the pump), and a pump that takes a preset
// as it pours may take it for the running pour's limit, zero for none, so the pour would not end.
// Only statuses with no pour running count towards sending it again.
std::optional<records::DispenserFuelingState> FuelingAnswerRun::still_armed_state(
    const records::DispenserFuelingState& s) {
  if (!nozzle_) return std::nullopt;
  std::optional<std::string> poured;
  std::optional<std::string> resend;
  std::optional<std::string> unanswered;
  auto shown =
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) -> std::optional<records::DispenserFuelingState> {
        const auto it = nozzles.find(*nozzle_);
        if (it == nozzles.end()) return std::nullopt;
        auto& state = it->second;
        if (state.disarm_order && !(s.start || s.pause) && ++state.disarm_statuses >= kNozzleAnswerStatuses) {
          state.disarm_statuses = 0;
          if (state.disarm_sends < kDisarmSends && !state.armed) {
            ++state.disarm_sends;
            state.disarm_answers_before = 0;  // by now lost, if it was to come
            resend = state.disarm_order;
          } else {
            state.still_armed_order = std::exchange(state.disarm_order, std::nullopt);
            unanswered = state.still_armed_order;
          }
        }
        if (!state.still_armed_order) return std::nullopt;
        if (s.start || s.pause) {
          poured = std::exchange(state.still_armed_order, std::nullopt);
          return std::nullopt;
        }
        if (s.authorized) return std::nullopt;
        auto kept = s;
        kept.authorized = true;
        return kept;
      });
  if (poured) {
    usecases_logger()->warn("nozzle {} pours the preset its pump kept for order {} (addr={})", *nozzle_, *poured,
                            addr_);
  }
  if (resend) {
    usecases_logger()->warn("pump did not answer the zero preset of order {} (addr={}): sending it once more", *resend,
                            addr_);
    send_to(*nozzle_, {K::PresetVolume, 0, 0});
  }
  if (unanswered) {
    usecases_logger()->warn(
        "pump never answered the zero preset that takes the preset of order {} off it (addr={}, nozzle={}): the "
        "nozzle is taken as still authorised",
        *unanswered, addr_, *nozzle_);
    emit_fueling_event(ctx_, hub::NozzleStillAuthorized{*nozzle_, *unanswered});
  }
  return shown;
}

}  // namespace dorvant::usecases
