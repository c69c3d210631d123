// The answer path on a status: the nozzles' links, the deliveries a status shows, the start of a
// pour on a lifted nozzle, and the armed order waiting for its totaliser or its acknowledgement.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

namespace hub = records::hub;

}  // namespace

// Each nozzle of a Shelf or Azt dispenser answers on its own address, while the dispenser keeps one
// fuelling state: that of the nozzle in use. A status showing the answering nozzle idle is the
// dispenser's only while no other nozzle of it is in use by its own last status (out of its
// holder, armed, delivering or in error), nor has an order whose pour may run (its own last status
// may be from before its lift): an idle nozzle beside one in use would overwrite that nozzle's
// state, and close its pour mid-way. Likewise a status of a nozzle that does not deliver (armed
// with its own sale's preset, out of its holder, in error) is not the dispenser's while another
// nozzle delivers by its own last status: the pour running there would be taken for stopped at
// its next reading, and closed at the pump's record of it read mid-way. Such a status waits: the
// nozzle's next one after that pour ended is taken (or once the delivering nozzle goes unheard
// for a poll of this one). Such a status is still the nozzle's own: its totaliser is read when due, or a
// pour keyed there unheard (while the core was down, or between two polls) would never be billed,
// and a nozzle that only ever answers idle would never be read. An idle status beside an idle
// selected nozzle is handled, the selected nozzle kept. Which nozzle is in use is told by each
// nozzle's own last status, not by the selected nozzle: any answer (a totaliser read, say) makes
// its nozzle the selected one, and one from an idle nozzle must not let its statuses overwrite the
// state of the nozzle pouring.
FuelingAnswerRun::NozzleStatusTake FuelingAnswerRun::take_nozzle_status(const records::DispenserFuelingState& s) {
  if (!nozzle_ || !d().port) return NozzleStatusTake::Dispenser;
  const auto p = d().port->protocol;
  if (p != records::DispenserProtocolType::Shelf && p != records::DispenserProtocolType::Azt)
    return NozzleStatusTake::Dispenser;
  const bool idle = s.nozzle_down && !s.authorized && !s.start && !s.pause && !s.is_error;
  std::vector<std::string> others;
  // Another nozzle's order whose pour may run (its preset sent, the pump pouring it on the lift):
  // that nozzle is in use though its own last status, polled before the lift, may still show it
  // idle, and this idle status taken as the dispenser's would close its pour mid-way.
  bool other_may_pour = false;
  for (const auto& n : d().nozzles) {
    if (!n.id || *n.id == *nozzle_) continue;
    others.push_back(*n.id);
    if (idle && n.fueling_order_id && !pour_closed(*n.fueling_order_id) && pour_may_run(*n.id, *n.fueling_order_id))
      other_may_pour = true;
  }
  const bool delivering = s.start || s.pause;
  bool other_in_use = false;
  bool other_delivering = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& own = nozzles[*nozzle_];
    const auto own_before = own.status_at;
    own.status_busy = !idle;
    own.status_delivering = delivering;
    own.status_at = answered_monotonic();
    for (const auto& id : others) {
      const auto it = nozzles.find(id);
      if (it == nozzles.end()) continue;
      other_in_use = other_in_use || it->second.status_busy;
      // Only a nozzle heard since this one's status before: one whose address fell silent
      // mid-pour keeps the others' statuses waiting for one poll at most.
      other_delivering = other_delivering || (it->second.status_delivering && it->second.status_at >= own_before);
    }
  });
  if (!idle && !delivering && other_delivering) return NozzleStatusTake::OwnTotaliser;
  if (!idle) return NozzleStatusTake::Dispenser;
  if (other_in_use || other_may_pour) return NozzleStatusTake::OwnTotaliser;
  if (d().selected_nozzle_id && *d().selected_nozzle_id != *nozzle_) return NozzleStatusTake::KeepSelection;
  return NozzleStatusTake::Dispenser;
}

void FuelingAnswerRun::on_status(const records::DispenserFuelingState& s) {
  const auto stored = d().fueling_state;
  const bool reading = stored.pause || stored.start || d().settling;
  if (stored.card) send(K::ReadCardId);
  if (reading) send(K::ReadFueling);
  if (stored.kb_preset) send(K::ReadPreset);
  if (s.is_error) send(K::ReadErrorCode);
  d().fueling_state = s;
  clear_left_preset(s);
  const bool delivering = s.start || s.pause;
  if (delivering) {
    forget_closed_link();
    note_pour_running();
    forget_checked_totals();
  }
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
      note_start_sent(*order_id);
      send(K::StartFueling);
    }
  }
  if (!delivering) {
    if (!s.authorized && !s.pause && !s.is_error) on_idle_after_unbilled_figures(s.nozzle_down);
    if (!reading) read_unread_pour();
    ask_totals_when_due();
  }

  if (d().settling) {
    if (s.start) {
      d().settling.reset();
      emit_fueling_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
    } else if (settle_quiet_for_2s(*d().settling, answered_at())) {
      const auto window = *d().settling;
      d().settling.reset();
      emit_fueling_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
      if (const auto* nozzle = open_fueling_nozzle(d(), nozzle_)) {
        const auto order_id = *nozzle->fueling_order_id;
        // A reading the window asked for may come after the next order took the nozzle.
        note_pour_closed(nozzle->id, order_id, PumpRecordFigures{0, window.volume, window.amount});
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
// without an order: a pour begun there is adopted like any other. An order removed by the till
// with its preset sent and its pour never shown leaves no preset on the pump: it is disarmed
// (disarm_command) as a released order is.
void FuelingAnswerRun::forget_inactive_links() {
  std::vector<std::pair<std::string, station::DispenserCommand>> disarms;
  for (auto& n : d().nozzles) {
    if (!n.fueling_order_id) continue;
    const auto& id = *n.fueling_order_id;
    const bool active = ctx_.active_orders().with(
        [&](const auto& orders) { return std::ranges::any_of(orders, [&](const auto& o) { return o.id == id; }); });
    if (active) continue;
    usecases_logger()->info("nozzle {} lets go of order {}: it left the open orders (addr={})", n.id.value_or(""), id,
                            addr_);
    const bool unpoured = n.id && fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(*n.id);
      return it != nozzles.end() && it->second.armed && it->second.armed->order_id == id &&
             !it->second.armed->held_preset && it->second.shown_order != id;
    });
    if (unpoured && d().port) {
      const auto command = disarm_command(d().port->protocol);
      usecases_logger()->info("pump of order {} disarmed (addr={}): its order left unpoured", id, addr_);
      // Noted while the order is still armed there: its own preset's answer may still be due.
      if (command.kind == K::PresetVolume) note_disarm_sent(ctx_, *n.id, id);
      disarms.emplace_back(*n.id, command);
    }
    if (n.id) {
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[*n.id];
        if (state.armed && state.armed->order_id == id) state.armed.reset();
      });
    }
    n.fueling_order_id.reset();
  }
  for (const auto& [nozzle_id, command] : disarms) send_to(nozzle_id, command);
}

// The pump delivers on the answering nozzle while its order's pour is closed (the order waits for
// its payment on the nozzle): the station started nothing there, so this pour is no order's and
// the nozzle lets go of the closed one. Its readings then reach a pour adopted of its own, never
// the closed line, which would drop them.
void FuelingAnswerRun::forget_closed_link() {
  if (!nozzle_) return;
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle) return;
  const std::string order_id = *nozzle->fueling_order_id;
  if (!pour_closed(order_id)) return;
  usecases_logger()->warn("nozzle {} lets go of order {}: its pour is closed and the pump pours again (addr={})",
                          *nozzle_, order_id, addr_);
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    if (state.armed && state.armed->order_id == order_id) state.armed.reset();
  });
  for (auto& n : d().nozzles) {
    if (n.id == nozzle_ && n.fueling_order_id == order_id) n.fueling_order_id.reset();
  }
}

// The pump delivers on this dispenser: no totaliser of it is current any more, and the pour
// shown on the answering nozzle (else the only linked one) is its order's.
void FuelingAnswerRun::note_delivery() {
  const auto* linked = open_fueling_nozzle(d(), nozzle_);
  const bool held = linked && preset_unsent(*linked->fueling_order_id);
  const bool before_start =
      linked && linked->id && !held && pour_before_the_start(*linked->id, *linked->fueling_order_id);
  const bool restored_unstarted = linked && restored_start_unsent(*linked->fueling_order_id);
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
      state.seen_pour_fresh = false;
    }
    // Not an order whose preset waits for the totaliser: the pump has not had it, and cannot be
    // pouring it (see note_pour_shown); its pour is shown only once the preset went.
    // Nor one whose start has not gone out on a pump that pours a sale only on it: the pour shown is
    // one keyed at the pump as the preset reached it (pour_before_the_start). The pump's answer to
    // the preset came while it poured: whether it holds the preset is not known, and no start goes
    // until the preset is sent again and acknowledged once that pour has ended. Nor one open
    // across a restart whose start never went out there (restored_start_unsent): its read-back
    // bills that pour on its own once it has ended.
    if (before_start) {
      auto& armed = *nozzles[*linked->id].armed;
      armed.met_pour = true;
      armed.met_pour_ended = false;
      armed.preset_acknowledged = false;
    } else if (linked && linked->id && !held && !restored_unstarted) {
      nozzles[*linked->id].shown_order = linked->fueling_order_id;
    }
    // No sale's pour either where the nozzle's sale has its preset held back for the totaliser:
    // the pump has not had it, so the pour shown is one keyed at the pump, nobody's sale's, and the
    // totaliser is to stand past the billed reading by as much before the sale is armed
    // (NozzleState::unsold_poured).
    if (nozzle_ && (!linked || (held && linked->id == nozzle_))) nozzles[*nozzle_].unsold_delivery_shown = true;
    if (nozzle_) forget_doubt_figures(nozzles[*nozzle_]);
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
// a preset held for the totaliser never goes out without it; the totaliser is asked again, and
// a pump that gives none for kHeldPresetStatuses statuses has the sale refused, unpoured. A preset the pump has not
// acknowledged by then goes once more to a default-protocol pump (its acknowledgement may have come late and been
// dropped; the pump takes the same preset again, and is started on a status only once this order's preset is
// acknowledged). One still unacknowledged is an unknown outcome, never a refusal: the pump may
// have taken it and its answer come past the link's window, so the pump is asked what it did
// (begin_preset_inquiry) and the order stays the owner of whatever it pours. Other pumps are never sent
// it twice: Shelf and Genuine run an accepted preset on the lift (they may have poured the first
// one), and on Sanki and Azt every acknowledgement schedules a start by itself, so a second
// preset would put a second start in flight, one that may come after the order was refused.
void FuelingAnswerRun::watch_armed_order(const records::DispenserFuelingState& s) {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id || s.start || s.pause) return;
  const std::string nozzle_id = *nozzle->id;
  const std::string order_id = *nozzle->fueling_order_id;
  const bool resend_allowed = default_protocol_pump(d());
  const bool starts_on_ack = own_transaction_pump(d()) && !pours_preset_on_lift(d());
  const auto answered = answered_monotonic();
  const auto sent_now = answer_clock_now();
  bool ask_total = false;
  bool unarmed = false;
  std::optional<station::DispenserCommand> resend;
  bool refuse = false;
  bool restart = false;
  std::optional<std::uint64_t> armed_total;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !it->second.armed || it->second.armed->order_id != order_id) return;
    auto& armed = *it->second.armed;
    // A status the pump gave before the awaited request went out says nothing of its answer.
    if (answered < armed.waiting_since) return;
    if (armed.held_preset) {
      // The preset never goes without the totaliser: it is asked again, and a pump that gives
      // none within the bound has the sale refused, unpoured.
      if (armed.refusal_raised) return;
      ++armed.statuses;
      if (armed.statuses < kHeldPresetStatuses) {
        ask_total = armed.statuses % kRecoveryTotalSpacing == 0;
        return;
      }
      armed.refusal_raised = true;
      unarmed = true;
      return;
    }
    if (armed.refusal_raised) return;
    if (armed.preset_acknowledged) {
      // Sanki and Azt pour only on the start that follows the acknowledgement: a pump that still
      // shows the preset held, its pour not begun, kNozzleAnswerStatuses statuses after the start
      // went never had it (lost on the line), and is sent it again.
      if (!starts_on_ack || !s.authorized || it->second.shown_order == order_id) return;
      if (++armed.statuses < kNozzleAnswerStatuses) return;
      armed.statuses = 0;
      armed.waiting_since = sent_now;
      // A start goes out: from now on a pour the pump shows may be the order's.
      armed.note_start_handed(sent_now);
      restart = true;
      return;
    }
    if (++armed.statuses < kNozzleAnswerStatuses) return;
    armed.statuses = 0;
    if (resend_allowed && armed.preset && !armed.preset_resent) {
      armed.waiting_since = sent_now;
      armed.preset_resent = true;
      resend = armed.preset;
      return;
    }
    armed.refusal_raised = true;
    refuse = true;
    armed_total = armed.armed_total;
  });
  if (ask_total) return send_to(nozzle_id, {K::ReadTotal});
  if (restart) {
    const auto order = find_active_order(ctx_.active_orders(), order_id);
    if (!order || order->deleted_at || !fueling_not_started(*order) || d().pending_refused_preset) return;
    usecases_logger()->warn("pump holds the preset of order {} and has not begun its pour (addr={}): sending start",
                            order_id, addr_);
    keep_start_sent(ctx_, order_id);
    return send_to(nozzle_id, {K::StartFueling});
  }
  if (unarmed) {
    usecases_logger()->warn(
        "pump gave no totaliser for order {} (addr={}): the sale is refused, its preset never went to the pump",
        order_id, addr_);
    if (!d().pending_refused_preset) d().pending_refused_preset = records::RefusedPreset{nozzle_id, order_id};
    return;
  }
  if ((!refuse && !resend) || d().pending_refused_preset) return;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  if (!order || !fueling_not_started(*order)) return;
  if (resend) {
    usecases_logger()->warn("pump did not acknowledge the preset of order {} (addr={}): sending it once more", order_id,
                            addr_);
    return send_to(nozzle_id, *resend);
  }
  usecases_logger()->warn(
      "pump did not acknowledge the preset of order {} (addr={}): its start is unconfirmed, the pump is asked "
      "whether it took it",
      order_id, addr_);
  begin_preset_inquiry(order_id, armed_total);
}

void FuelingAnswerRun::note_start_sent(const std::string& order_id) {
  if (const auto nozzle_id = nozzle_linked_to(order_id)) {
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& armed = nozzles[*nozzle_id].armed;
      if (armed && armed->order_id == order_id) armed->note_start_handed(answer_clock_now());
    });
  }
  keep_start_sent(ctx_, order_id);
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

bool FuelingAnswerRun::pour_closed(const std::string& order_id) {
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  return line && line->fueling_order && line->fueling_order->d_move;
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

// The order on the answering nozzle whose pour the pump has shown, or whose record a reading of
// it waits for (await_record), and whose pour is not closed: its figures are still to reach it.
// A pour open across a restart is read back with no status having shown it, and its read-back
// ends with the reading that asks for its record: once such a pour stayed open for good when that
// one record was lost, nothing reading it again.
std::optional<std::string> FuelingAnswerRun::unread_pour_order() {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id) return std::nullopt;
  const auto order_id = *nozzle->fueling_order_id;
  const bool shown = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle->id);
    return it != nozzles.end() && (it->second.shown_order == order_id || it->second.record_order == order_id);
  });
  if (!shown) return std::nullopt;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order || line->fueling_order->d_move) return std::nullopt;
  return order_id;
}

// A pour the pump has shown and stopped, whose figures have not reached its order (the read at
// its end was lost), is read again on every status until they have.
bool FuelingAnswerRun::read_unread_pour() {
  const auto order_id = unread_pour_order();
  if (!order_id) return false;
  send(K::ReadFueling);
  // A Shelf or Azt pump shows a stopped pour's figures on its status only while the nozzle is out:
  // hung up before a poll saw it stopped, the pour's figures are in its record alone.
  if (d().fueling_state.nozzle_down) (void)await_record(*order_id);
  return true;
}

// The same pour on a Shelf or Azt dispenser whose other nozzle is in use (out of its holder, say):
// the pour ended and its nozzle was hung up before a status of it showed the end, and its statuses
// since are its own, not the dispenser's (take_nozzle_status), so read_unread_pour never runs on
// them. A hung-up nozzle shows a stopped pour's figures in its record alone, and the other nozzle
// may stay in hand past any wait: the record is asked for on each of the nozzle's own idle
// statuses (await_record) and closes the pour. The invariant: a pour the pump showed and ended is
// closed at its own figures once the pump gives them, whichever nozzle of the dispenser is in use.
bool FuelingAnswerRun::ask_record_of_unread_pour() {
  const auto order_id = unread_pour_order();
  return order_id && await_record(*order_id);
}

}  // namespace dorvant::usecases
