// The answer path and the pump's volume totaliser: when a nozzle's totaliser is read, and what a
// reading proves (a current reading for the next sale, an unheard pour of the armed order).
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <vector>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/orders/order_errors.hpp"

namespace dorvant::usecases {

// The totaliser of an idle nozzle that is not current is read (at most once every
// kNozzleAnswerStatuses statuses while none comes): the next order armed there stores it. Not
// while the nozzle's order may pour (the reading could not be current), unless that order stored
// a totaliser at arming and its pour is not shown: a reading past it proves an unheard pour. A
// nozzle without an order has it read again every kNozzleAnswerStatuses statuses all the same:
// a pour the station did not hear (begun and ended between two polls, or while it was down)
// shows only there on a pump without a finished status, and keeps the reading from staying
// current after it. So has a nozzle whose order's pour is closed (the sale waits there for its
// payment): a pour begun and ended there between two polls shows nowhere else. A status names
// the answering nozzle; on a Sanki side it names the nozzle in hand, and the side's other nozzles
// (hung up, idle while that one is) are read on it too: no status of theirs comes while it is out.
void FuelingAnswerRun::ask_totals_when_due() {
  struct Candidate {
    std::string id;
    std::optional<std::string> order_id;  // the order on the nozzle, unless its pour is closed
    bool may_pour = false;
  };
  std::vector<Candidate> ids;
  const bool whole_side = serves_one_sale_per_side(d());
  for (const auto& n : d().nozzles) {
    if (!n.id || (nozzle_ && n.id != nozzle_ && !whole_side)) continue;
    auto order_id = n.fueling_order_id;
    if (order_id && pour_closed(*order_id)) order_id.reset();
    ids.push_back({*n.id, order_id, order_id && pour_may_run(*n.id, *order_id)});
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
// no open pour's preset on it: a pour begun and ended between two polls shows no delivery). On a
// nozzle where no order's pour runs (none on it, or its pour closed) it is held against the
// billed pours. A restored pour waiting for it takes it; a preset held back for it is stored with
// its order and goes to the pump.
// The one rule after a silence: no reading is current, and no held preset is armed at one, until
// a status the pump gave after the silence shows the nozzle idle. The status held until then is
// from before it: a pour keyed at the pump in the silence may still run, its totaliser answering
// the count before it, and a sale armed there would have its preset sent mid-pour and be billed
// that pour (see NozzleState::idle_status_due).
void FuelingAnswerRun::on_total(std::uint64_t answered) {
  if (!nozzle_) return;
  // A reading that cannot be true changes nothing until further readings confirm it.
  const auto believed = believed_total(answered);
  if (!believed) {
    const std::string nozzle_id = *nozzle_;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      note_standing_answer(nozzles[nozzle_id], std::nullopt);
    });
    hold_checked_total(std::nullopt);
    note_restored_total_doubted();
    return;
  }
  const std::uint64_t volume = *believed;
  const auto& state = d().fueling_state;
  const auto* linked = open_fueling_nozzle(d(), nozzle_);
  // The status held must be one from after the line's last silence: an idle one from before it
  // says nothing of a pour keyed in it, which may run still.
  const bool current = !state.start && !state.pause && !idle_status_due() &&
                       !(linked && pour_may_run(*nozzle_, *linked->fueling_order_id));
  {
    const std::string nozzle_id = *nozzle_;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      note_standing_answer(nozzles[nozzle_id], current ? std::optional<std::uint64_t>(volume) : std::nullopt);
    });
  }
  const bool figures_idle = last_pour_figures_idle();
  const bool unlinked = !linked;
  if (!linked || unbilled_answering_nozzle()) {
    // Current only once held against the nozzle's record: a sale is never armed at a reading
    // past pours nobody billed.
    note_volume_total(ctx_, *nozzle_, volume, false);
    if (current) {
      const std::string nozzle_id = *nozzle_;
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { nozzles[nozzle_id].billed_check_due = true; });
      on_unbilled_total(volume);
      // Beside a closed sale waiting for its payment only for a price write held for the count
      // (figures_asked_for_held_write): the check after a silence is made there then, and the
      // count is current again without a sale to ask for it.
      if (figures_idle)
        ask_last_pour_figures(nozzle_id,
                              unlinked || figures_asked_for_held_write(nozzle_id, *linked->fueling_order_id));
    }
    return;
  }
  // A sale's preset held for the totaliser is armed at no reading short of a pour the pump showed
  // there before the sale (the answer stale): it waits for one past it.
  if (stale_after_unsold_pour(*nozzle_, volume)) {
    hold_checked_total(std::nullopt);
    return;
  }
  // Nor, after a silence, before the pump's figures of its last pour tell whether it poured in it:
  // the reading waits for them, and goes with the preset once they vouch for it (see
  // check_last_pour_figures).
  const auto [check_due, check_for_sale] = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it == nozzles.end() ? std::pair{false, false}
                               : std::pair{it->second.pour_check_due, it->second.pour_check_for_sale};
  });
  if (figures_idle && current && check_due) {
    note_volume_total(ctx_, *nozzle_, volume, false);
    hold_checked_total(volume);
    return ask_last_pour_figures(*nozzle_, true);
  }
  // The nozzle lifted while a sale's start waits for the figures (the pump calls for the sale): the
  // reading the start held still waits for them, asked again.
  if (figures_idle && check_due && check_for_sale) {
    note_volume_total(ctx_, *nozzle_, volume, false);
    return ask_last_pour_figures(*nozzle_, true);
  }
  // A sale whose preset still waits for this reading is not armed at it yet: the reading is held
  // against the billed pours only as that preset is armed (arm_held_preset bills a move past them
  // first). Until then it is current for no other sale: a sale refused meanwhile (its totaliser
  // asked in vain) once left it current past a pour keyed unheard, and the next sale was armed at
  // it, the pour before it never billed.
  const bool preset_held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == linked->fueling_order_id &&
           it->second.armed->held_preset;
  });
  note_volume_total(ctx_, *nozzle_, volume, current && !preset_held);
  const std::string order_id = *linked->fueling_order_id;
  // The disarm its pump may refuse (a zero preset; a Shelf stop is never refused).
  const bool disarm_refusable = !entry_ || !d().port || disarm_command(d().port->protocol).kind == K::PresetVolume;
  const bool restored = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end()) return false;
    auto& pour = it->second;
    pour.total_now = volume;
    pour.total_answered = true;
    if (pour.release_statuses && !pour.preset_unconfirmed) pour.release_total = true;
    // A preset whose answer never came, on a pump that runs it on the lift: only the pump's own
    // answer to the read after its disarm decides (PourRecovery::disarm_sent), kept as it read,
    // for a late answer to an older request may follow it. Past the arming it proves the order's
    // pour; not past it, it clears the order only once the pump's own answer accepted the zero
    // preset before it (a stop needs none): a pump that took it but refused it may hold the
    // preset still, or be pouring it.
    if (pour.release_statuses && pour.preset_unconfirmed && pour.disarm_sent && response_.own) {
      if (pour.armed_total && volume > *pour.armed_total) {
        pour.proven = true;
      } else if (pour.disarm_accepted || !disarm_refusable) {
        pour.release_total = true;
      } else if (!pour.disarm_refused) {
        // The zero preset still unanswered: one more own reading of the settled span towards the
        // release at 0 (PourRecovery::idle_readings).
        if (pour.idle_readings++ == 0) pour.idle_since = answered_monotonic();
      }
    }
    return true;
  });
  const bool shown_before = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it != nozzles.end() && it->second.shown_order == order_id;
  });
  if (!restored && !state.start && !state.pause) {
    if (bill_move_before_the_start(*nozzle_, order_id, volume)) {
      (void)after_met_pour(*nozzle_, order_id);
      return;
    }
    if (after_met_pour(*nozzle_, order_id)) return;
    note_unheard_end_total(order_id, volume);
    poured_unheard(order_id, volume);
  }
  if (settle_held_record(order_id, volume, shown_before)) return;
  if (!current) return;
  // A move the readings alone do not vouch for waits for the pump's figures of its last pour, read
  // after it, as it would on an idle nozzle: they decide whether it is billed before the arming.
  if (figures_idle && held_move_needs_figures(volume)) {
    hold_checked_total(volume);
    return ask_last_pour_figures(*nozzle_, true);
  }
  // Where they are not read idle (Sanki's numbered record, the BlueSky and Korvane display), they
  // are asked for this reading alone, for the sale.
  if (!figures_idle && held_move_needs_record(volume)) {
    hold_checked_total(volume);
    return send_to(*nozzle_, {default_pump_ ? K::ReadFueling : K::ReadTransaction});
  }
  arm_held_preset(order_id, volume);
}

// The held preset of `order_id` on the answering nozzle waits for the answer to a price write out
// there: the reading `volume` it would be armed at stands past the billed one, a move to bill
// first (see arm_held_preset). The reading is then asked again.
bool FuelingAnswerRun::price_holds_preset(const std::string& order_id, std::uint64_t volume) {
  if (!nozzle_) return false;
  const std::string nozzle_id = *nozzle_;
  const bool held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == order_id &&
           it->second.armed->held_preset && it->second.billed_total != volume;
  });
  if (!held) return false;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  std::optional<std::string> fueling_order_id;
  if (line && line->fueling_order) fueling_order_id = line->fueling_order->id;
  const auto billed = read_or_warn("billed totaliser", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_total(conn, nozzle_id, fueling_order_id);
  });
  if (billed && *billed && volume <= **billed) return false;
  if (!pour_waits_for_price(nozzle_id, "before the arming of order " + order_id)) return false;
  // Where the pump's record of its last pour tells the price it poured at (pour_records_tell_price),
  // it is asked for after this reading, kRecordAsks times at most: the pour of the move is the
  // pump's word on the write (on_held_move_price_record). Not answered so, the write is asked.
  bool ask_record = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    state.total_current = false;
    state.statuses_since_total_asked = kNozzleAnswerStatuses;
    auto& write = state.price_write;
    if (!pour_records_tell_price(protocol_) || !price_write_out(state) || write->pours_told_nothing) return;
    if (write->record_asks >= kRecordAsks || !billed || !*billed) {
      write->pours_told_nothing = true;
      return;
    }
    ++write->record_asks;
    write->record_asked_at = std::pair{volume, **billed};
    ask_record = true;
  });
  if (ask_record) send_to(nozzle_id, {K::ReadTransaction});
  return true;
}

// As held_move_needs_figures, on a pump whose figures of its last pour are not read on an idle
// nozzle (Sanki's numbered record, read on its own rules; the BlueSky and Korvane display, given on
// the fuelling read): they are asked for once more (true), kRecordAsks times at most for the
// reading, until they answer (take_held_move_record). A pump that gives none leaves the move to the
// totaliser: billed before the arming, as before any was asked.
bool FuelingAnswerRun::held_move_needs_record(std::uint64_t volume) {
  if (!nozzle_ || !entry_ || !d().port) return false;
  const bool ask = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    if (!state.armed || !state.armed->held_preset || state.armed->refusal_raised ||
        !move_checked_at_arming(state, volume))
      return false;
    auto& armed = *state.armed;
    if (armed.held_move_checked != volume) {
      armed.held_move_checked = volume;
      armed.held_move_asks = 0;
      armed.held_move_answered = false;
      armed.held_move_figures.reset();
      armed.held_move_record.reset();
    }
    if (armed.held_move_answered || armed.held_move_asks >= kRecordAsks) return false;
    ++armed.held_move_asks;
    return true;
  });
  if (!ask) {
    const bool unanswered = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(*nozzle_);
      return it != nozzles.end() && it->second.armed && it->second.armed->held_preset &&
             it->second.armed->held_move_checked == volume && !it->second.armed->held_move_answered &&
             it->second.armed->held_move_asks >= kRecordAsks;
    });
    if (unanswered) {
      usecases_logger()->warn(
          "pump gave no figures of its last pour on nozzle {} for a sale waiting at {} (addr={}): the move to it is "
          "held against the record alone",
          *nozzle_, volume, addr_);
    }
  }
  return ask;
}

// The pump's figures of its last pour were asked for a held move (held_move_needs_record) and have
// not answered yet: the next figures the nozzle gives while its sale's preset waits are their answer.
bool FuelingAnswerRun::held_move_record_awaited() {
  if (!nozzle_) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || !it->second.armed) return false;
    const auto& armed = *it->second.armed;
    return armed.held_preset && armed.held_move_checked && armed.held_move_asks > 0 && !armed.held_move_answered;
  });
}

// The answer to held_move_needs_record: the pump's figures of its last pour, given after the
// reading held for them (the line answers in order). Kept for the arming where they may hold the
// move (`own`: those of the newest billed pour; or empty), and the preset goes at that reading
// (arm_held_preset decides the move by them).
void FuelingAnswerRun::take_held_move_record(const PumpRecordFigures& figures, bool own) {
  if (!nozzle_) return;
  std::optional<std::pair<std::string, std::uint64_t>> arm;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    if (!state.armed) return;
    auto& armed = *state.armed;
    armed.held_move_answered = true;
    if (own || figures.volume == 0)
      armed.held_move_figures = figures.volume;
    else
      armed.held_move_record = ArmedOrder::HeldMoveRecord{figures.snr, figures.volume, figures.amount};
    const auto held = std::exchange(armed.checked_total, std::nullopt);
    if (held && held == armed.held_move_checked && armed.held_preset) arm = {armed.order_id, *held};
  });
  usecases_logger()->info(
      "figures of the last pour on nozzle {} read for a sale waiting at the totaliser (addr={}, snr={}, vol={}, "
      "amount={}): {}",
      *nozzle_, addr_, figures.snr, figures.volume, figures.amount,
      own ? "the newest billed pour's own" : "a pour the billed ones may not show");
  if (arm) arm_held_preset(arm->first, arm->second);
}

// The figures are the pump's record of the newest pour billed on the nozzle (on Sanki with its
// number), as this run remembers it (no pour shown since), else as kept on the nozzle's record
// (figures_billed_already), and that pour is still the newest billed there.
bool FuelingAnswerRun::figures_of_newest_billed_pour(const std::string& nozzle_id, const PumpRecordFigures& figures) {
  if (figures.volume == 0) return false;
  // Remembered as billed: those figures, the order they closed. Other figures remembered (a record
  // no order claimed, noted as the pump's last before this asks) leave it to the kept record.
  const auto remembered = previous_pours(ctx_.app().state).with([&](const auto& pours) -> std::optional<bool> {
    const auto it = pours.find(nozzle_id);
    if (it == pours.end() || !it->second.record || !it->second.order_id) return std::nullopt;
    const auto& previous = it->second;
    return !previous.next_pour_shown && *previous.record == figures;
  });
  if (remembered && !*remembered) return false;
  if (!remembered) {
    const auto kept = read_or_warn("billed pour record", nozzle_id, [&](const database::Conn& conn) {
      return repositories::find_nozzle_billed_pour_record(conn, nozzle_id);
    });
    if (!kept || !*kept || (*kept)->snr != figures.snr || (*kept)->volume != figures.volume ||
        (*kept)->amount != figures.amount)
      return false;
  }
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  return last && *last && (*last)->volume == figures.volume;
}

// The reading `volume` a held preset would go at is one the readings alone do not vouch for as a
// pour (NozzleState::move_held_to_figures), and the pump's figures of its last pour have not been
// asked for since it: a check of them is begun for the sale (true), the preset held until they
// answer.
bool FuelingAnswerRun::held_move_needs_figures(std::uint64_t volume) {
  if (!nozzle_) return false;
  return fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    if (!state.armed || !state.armed->held_preset || !move_checked_at_arming(state, volume) || state.pour_check_due ||
        state.armed->held_move_checked == volume)
      return false;
    state.armed->held_move_checked = volume;
    state.armed->held_move_record.reset();
    state.total_current = false;
    state.billed_check_due = false;
    state.pour_check_due = true;
    state.pour_check_for_sale = true;
    state.pour_check_asks = 0;
    return true;
  });
}

// The one rule of a sale armed at a reading the readings alone do not vouch for (believed while a
// count doubted past the record's reach stood, the line heard through, or only across the wrap):
// the move to it from the billed pours is billed before the arming only where the pump's figures
// of its last pour, read after that reading, show a pour the billed ones do not, as on an idle
// nozzle (moved_without_a_pour). The preset has not gone, so no pour of the sale's is among them.
// Figures that are the newest billed pour's own (or none, with nothing billed) show that the pump
// claimed the count with no pour ended since: the counter was set, a new series of the record
// begins at the reading and the sale is armed there, nothing billed. True when that is so; none
// when the move is not shown to be no pour. False where such a move is believed only across the
// wrap and has not stood yet (wrap_move_unstood): a zero answer after the counter was set just
// below its wrap reads so, and the sale armed at it would measure its pour, and every reading
// after it, from a count the pump never had (the true reading after a pour keyed while the core
// was down would then stand short of the sale's end and begin a series, that pour lost). The
// caller holds the preset until the reading stands or another comes.
std::optional<bool> FuelingAnswerRun::held_move_without_a_pour(const std::string& nozzle_id,
                                                               const std::string& fueling_order_id, std::uint64_t total,
                                                               std::optional<std::uint32_t> figures) {
  if (!figures) return std::nullopt;
  const auto billed = read_or_warn("billed totaliser", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_total(conn, nozzle_id, fueling_order_id);
  });
  if (!billed || !*billed || total <= **billed) return std::nullopt;
  // A move of exactly those figures is a pour of them (keyed with the very figures of the newest
  // billed pour), billed as on an idle nozzle (unbilled_next takes it from them).
  if (*figures != 0 && total - **billed == *figures) return std::nullopt;
  UnbilledPour pour;
  pour.total = total;
  pour.billed = **billed;
  pour.volume = figures;
  pour.figures_after_total = true;
  if (!moved_without_a_pour(nozzle_id, pour)) return std::nullopt;
  if (wrap_move_unstood(nozzle_id, total, **billed, figures)) return false;
  begin_series_at(nozzle_id, total);
  return true;
}

// The reading `volume` of the answering nozzle, taken while the pump could pour nowhere there, is
// the one the preset of `order_id` held back for the totaliser is armed at: stored with the
// order (what the pump poured since the billed pours and before it billed first as a recovered
// order), then the preset goes to the pump. Nothing when no such preset waits there.
//
// While a price write is out on the nozzle and the reading stands past the billed one, the move
// would be billed at a price the pump may not have held (pour_waits_for_price): the preset stays
// held, the reading asked again, until the pump's answer has told the price.
void FuelingAnswerRun::arm_held_preset(const std::string& order_id, std::uint64_t volume) {
  if (price_holds_preset(order_id, volume)) return;
  std::optional<station::DispenserCommand> held;
  // The pump's figures of its last pour read after a move held to them (see held_move_needs_figures),
  // taken before the preset's going ends their freshness.
  std::optional<std::uint32_t> held_move_figures;
  std::optional<ArmedOrder::HeldMoveRecord> held_move_record;
  types::MonotonicTime sent_before{};
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[*nozzle_];
    if (nozzle.armed && nozzle.armed->order_id == order_id && nozzle.armed->held_preset &&
        !nozzle.armed->refusal_raised) {
      // Past a refuted drop alone (the move not held), the figures bill a pour begun below the billed
      // reading whole and leave any other move to the totaliser as before: they never make it no pour.
      const bool held_to_figures = nozzle.move_held_to_figures == volume;
      if (move_checked_at_arming(nozzle, volume) && nozzle.armed->held_move_checked == volume) {
        if (nozzle.armed->held_move_answered) {
          if (held_to_figures) held_move_figures = nozzle.armed->held_move_figures;
          held_move_record = nozzle.armed->held_move_record;
        } else {
          // Read idle: the figures asked for the sale (a pour the billed ones do not show), and
          // those fresh since.
          held_move_record = nozzle.armed->held_move_record;
          if (held_to_figures && nozzle.seen_pour_fresh) held_move_figures = nozzle.seen_pour;
        }
      }
      // A record given before the reading stands where the ask after it brought nothing but an
      // empty record, or no answer (ArmedOrder::record_before_held_move).
      if (!held_move_record && held_move_figures.value_or(0) == 0 && nozzle.armed->record_before_held_move)
        held_move_record = nozzle.armed->record_before_held_move;
      held = std::exchange(nozzle.armed->held_preset, std::nullopt);
      sent_before = nozzle.armed->preset_sent_at;
      note_preset_sent(nozzle);
    }
  });
  if (!held) return;
  const std::string nozzle_id = *nozzle_;
  const auto found = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_id; });
  const std::optional<records::NozzleEntity> nozzle_copy =
      found == d().nozzles.end() ? std::nullopt : std::optional(*found);
  release();
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  types::Result<void> stored = std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
  if (line && line->fueling_order && line->fueling_order->id) {
    // What the pump poured since the billed pours and before this reading is nobody's sale
    // (pours while the core was down): billed once, before the sale is armed past it.
    // A record of a pour the billed ones do not show, more than the move, is that pour begun below
    // the billed reading: billed whole from there (bill_held_move_begun_below), never cut to the move.
    const auto without_a_pour =
        nozzle_copy && !bill_held_move_begun_below(*nozzle_copy, *line->fueling_order->id, volume, held_move_record)
            ? held_move_without_a_pour(nozzle_id, *line->fueling_order->id, volume, held_move_figures)
            : std::optional<bool>(true);
    // A move no pour made, believed only across the wrap, is no arming until it stands: till then
    // the preset stays held, the reading asked again, and nothing of it is kept.
    if (without_a_pour == false) {
      (void)hold_preset_again(nozzle_id, order_id, {*held, sent_before});
      return;
    }
    if (!without_a_pour) {
      // A move believed only across the wrap that the figures do not make whole is billed only
      // once the reading stands, as on an idle nozzle (wrap_move_stands_short): till then the
      // preset stays held, the reading asked again, and nothing of it is kept.
      const auto shown = held_move_record ? std::optional<std::uint32_t>(held_move_record->volume) : held_move_figures;
      if (wrap_move_holds_preset(nozzle_id, order_id, *line->fueling_order->id, volume, shown, {*held, sent_before}))
        return;
      (void)recover_before_arming(*nozzle_copy, *line->fueling_order->id, volume);
    }
    const std::string fueling_order_id = *line->fueling_order->id;
    bool new_series = false;
    std::optional<std::uint64_t> reach;
    stored = ctx_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
      const database::Conn conn(tx);
      const auto reading =
          DORVANT_TRY(repositories::record_totaliser_reading(conn, nozzle_id, volume, "idle", ctx_.clock().now_utc()));
      new_series = reading.new_series;
      reach = reading.reach;
      return repositories::insert_fueling_arming(conn, fueling_order_id, nozzle_id, volume, ctx_.clock().now_utc());
    });
    if (stored && new_series) {
      usecases_logger()->warn(
          "totaliser of nozzle {} reads {}, below the {} its record reached (addr={}): a new series of readings "
          "begins there, and no pour is billed against the old one",
          nozzle_id, volume, reach.value_or(0), addr_);
    }
  }
  if (!stored) {
    // Unarmed, the sale cannot tell its pour from another: it is refused, its preset never sent.
    usecases_logger()->warn(
        "totaliser of order {} not stored (addr={}): {}; the sale is refused, its preset never "
        "went to the pump",
        order_id, addr_, types::fmt_app_error(stored.error()));
    entry_ = ctx_.dispensers().write(side_);
    if (entry_ && !d().pending_refused_preset) d().pending_refused_preset = records::RefusedPreset{nozzle_id, order_id};
    return;
  }
  kill_point("sale armed");
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[nozzle_id];
    if (!nozzle.armed || nozzle.armed->order_id != order_id) return;
    nozzle.armed->armed_total = volume;
    // The acknowledgement is awaited from the moment the preset goes out: the statuses the pump
    // gave while the arming was being stored (a slow commit) came before it and say nothing of it.
    nozzle.armed->statuses = 0;
    nozzle.armed->waiting_since = answer_clock_now();
  });
  send_to(nozzle_id, *held);
  kill_point("preset sent");
}

// The reading `volume` the held preset of `order_id` would go at is believed only across the wrap,
// and the pump's figures of its last pour (`shown`) do not make its move whole: as on an idle
// nozzle, it may be a false answer past a pour keyed on the set count, and the move is billed
// only once it stands (wrap_move_stands_short). Till then the preset (`held`, taken for the
// arming, with the time it was first sent at before) is held again and the reading asked once
// more; true when that is so. The invariant of
// NozzleState::move_held_across_wrap, on the path of a waiting sale: such a reading is no base of
// a bill or an arming before the figures or its standing have decided it.
bool FuelingAnswerRun::wrap_move_holds_preset(const std::string& nozzle_id, const std::string& order_id,
                                              const std::string& fueling_order_id, std::uint64_t volume,
                                              std::optional<std::uint32_t> shown,
                                              const std::pair<station::DispenserCommand, types::MonotonicTime>& held) {
  const auto billed = read_or_warn("billed totaliser", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_total(conn, nozzle_id, fueling_order_id);
  });
  if (!billed || !*billed) return false;
  UnbilledPour pour;
  pour.total = volume;
  pour.billed = **billed;
  pour.volume = shown;
  if (!wrap_move_stands_short(nozzle_id, pour)) return false;
  return hold_preset_again(nozzle_id, order_id, held);
}

// The preset `held` of `order_id` (with the time it was first sent at before) held again on
// `nozzle_id`, to go with a later reading; false where the order is no longer armed there.
bool FuelingAnswerRun::hold_preset_again(const std::string& nozzle_id, const std::string& order_id,
                                         const std::pair<station::DispenserCommand, types::MonotonicTime>& held) {
  return fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (!state.armed || state.armed->order_id != order_id || state.armed->held_preset) return false;
    state.armed->held_preset = held.first;
    state.armed->preset_sent_at = held.second;
    return true;
  });
}

// The pump's figures of its last pour vouch for the reading `volume` the order's preset waits on:
// the preset goes at it with the dispenser's next answer (take_vouched_presets). The figures are
// the pump's word up to when it gave them, and answers it gave after them may have been left on
// the line unread (the first of a burst of late answers is read, the rest cleared): the next answer
// tells whether any were.
void FuelingAnswerRun::hold_vouched_preset(const std::string& order_id, std::uint64_t volume) {
  if (!nozzle_) return;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    if (state.armed && state.armed->order_id == order_id && state.armed->held_preset)
      state.armed->vouched_total = volume;
  });
}

// The dispenser answered after the figures vouched for a reading its sale's preset waits on
// (hold_vouched_preset). With nothing left unread on the line between and no delivery shown, the
// preset goes at that reading. After answers nobody read (`unheard`: see note_answer_gap), the pump
// may have poured in them: the reading waits for the figures read again after them (the check a
// silence begins), which vouch for it once more if the pump poured nothing, and show the pour if it
// did. A delivery shown drops it (forget_checked_totals): the totaliser is read once the pour ends.
// True when a preset went (the dispenser's entry is let go then, as arm_held_preset does).
bool FuelingAnswerRun::take_vouched_presets(bool unheard, bool delivering) {
  std::optional<std::pair<std::string, std::uint64_t>> go;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& n : d().nozzles) {
      if (!n.id) continue;
      const auto it = nozzles.find(*n.id);
      if (it == nozzles.end() || !it->second.armed || !it->second.armed->vouched_total) continue;
      auto& armed = *it->second.armed;
      if (unheard) {
        armed.checked_total = std::exchange(armed.vouched_total, std::nullopt);
      } else if (delivering) {
        armed.vouched_total.reset();
      } else if (n.id == nozzle_ && armed.held_preset) {
        go = std::pair{armed.order_id, *std::exchange(armed.vouched_total, std::nullopt)};
      }
    }
  });
  if (!go) return false;
  usecases_logger()->info("line answered again with nothing left unread (addr={}): the preset of order {} goes at {}",
                          addr_, go->first, go->second);
  arm_held_preset(go->first, go->second);
  return true;
}

// The answering nozzle's reading `volume` is held back for the pump's figures of its last pour,
// while its sale's preset waits for the totaliser; none: the last reading is no reading to arm at.
void FuelingAnswerRun::hold_checked_total(std::optional<std::uint64_t> volume) {
  if (!nozzle_) return;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || !it->second.armed || !it->second.armed->held_preset) return;
    it->second.armed->checked_total = volume;
  });
}

// A delivery shown on the dispenser: a reading held back for the figures of the last pour may be
// short of a pour they do not show yet (its record still open), so no preset goes at it.
void FuelingAnswerRun::forget_checked_totals() {
  std::vector<std::string> ids;
  for (const auto& n : d().nozzles) {
    if (n.id) ids.push_back(*n.id);
  }
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& id : ids) {
      const auto it = nozzles.find(id);
      if (it != nozzles.end() && it->second.armed) it->second.armed->checked_total.reset();
    }
  });
}

bool FuelingAnswerRun::last_pour_figures_idle() {
  // Not Sanki: its record is a numbered transaction, and one read on an idle nozzle is taken as
  // known, so the check of a move past the billed pours would no longer find a record nobody
  // billed there. Nor BlueSky or Korvane: they give their last pour's figures on the fuelling
  // read, and a transaction asked on an idle nozzle holds back the preset and the readings
  // waiting there.
  if (!entry_ || !d().port || default_pump_) return false;
  return d().port->protocol != records::DispenserProtocolType::Sanki;
}

// The nozzle's order `order_id` has its pour closed and the pump's record of that pour was taken
// for it, no pour shown there since: no record is awaited for the sale (see
// note_closed_link_record).
bool FuelingAnswerRun::closed_sale_record_taken(const std::string& nozzle_id, const std::string& order_id) {
  if (!pour_closed(order_id)) return false;
  return previous_pours(ctx_.app().state).with([&](const auto& pours) {
    const auto it = pours.find(nozzle_id);
    return it != pours.end() && it->second.order_id == order_id && it->second.record && !it->second.next_pour_shown;
  });
}

// The nozzle's order `order_id` has its pour closed where no record of it is awaited any more, and
// no record was taken for it, no pour shown there since: a record the pump gives now is the sale's
// only when it carries the figures the sale was billed at (see closed_sale_billed_at). So where the
// pump closes a sale at its display figures for good (Genuine); and on a pump whose record closes
// a pour (Shelf, Azt), once its reading closed it after the record was asked for in vain and the
// figures were asked for beside it for a price write held (figures_asked_for_held_write). Until
// then a record given late is the sale's and corrects its reading (note_closed_link_record).
bool FuelingAnswerRun::closed_sale_record_untaken(const std::string& nozzle_id, const std::string& order_id) {
  if (!d().port || !pour_closed(order_id)) return false;
  using P = records::DispenserProtocolType;
  const auto protocol = d().port->protocol;
  if (protocol == P::Shelf || protocol == P::Azt) {
    const bool for_good = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(nozzle_id);
      if (it == nozzles.end()) return false;
      return it->second.record_order == order_id && it->second.record_order_closed_for_good;
    });
    return for_good && closed_sale_record_asked_in_vain(nozzle_id, order_id);
  }
  return protocol == P::Genuine && pour_unrecorded(nozzle_id, order_id);
}

// The nozzle's order `order_id` has its pour closed from its reading on a pump whose record closes
// a pour (Shelf, Azt), its record asked for kRecordAsks times in vain (await_record), and no record
// was taken for it since, no pour shown there since.
bool FuelingAnswerRun::closed_sale_record_asked_in_vain(const std::string& nozzle_id, const std::string& order_id) {
  if (!d().port || !pour_closed(order_id)) return false;
  using P = records::DispenserProtocolType;
  if (d().port->protocol != P::Shelf && d().port->protocol != P::Azt) return false;
  const bool in_vain = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end()) return false;
    return it->second.record_order == order_id && it->second.record_asks > kRecordAsks;
  });
  return in_vain && pour_unrecorded(nozzle_id, order_id);
}

// The last pour on the nozzle is its order `order_id`'s, no record of it taken and no pour shown
// there since.
bool FuelingAnswerRun::pour_unrecorded(const std::string& nozzle_id, const std::string& order_id) {
  return previous_pours(ctx_.app().state).with([&](const auto& pours) {
    const auto it = pours.find(nozzle_id);
    if (it == pours.end()) return false;
    const auto& pour = it->second;
    return pour.order_id == order_id && !pour.record && !pour.next_pour_shown;
  });
}

// The closed sale `order_id` was billed at the pump's figures `figures` (its line's volume and
// amount).
bool FuelingAnswerRun::closed_sale_billed_at(const std::string& order_id, const PumpRecordFigures& figures) {
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order) return false;
  return line->fueling_order->volume == litres_of_counter(figures.volume) &&
         line->fueling_order->amount == money_of_counter(figures.amount);
}

// Beside the nozzle's closed sale `order_id`, waiting for its payment, the pump's figures of its
// last pour are asked for only while a price write is held for the nozzle's count, and only where
// they cannot be taken for the sale's unless they are its own: once the sale's own record was
// taken for it (closed_sale_record_taken), the figures then are that record again or a later
// pour's; or where the sale was closed for good from the pump's display figures, no record taken
// (closed_sale_record_untaken), the figures are the sale's only when they are those it was billed
// at, else a later pour's (a pour keyed in the silence is never billed as the sale); or where a
// Shelf or Azt sale was closed from its reading after its record was asked for in vain
// (closed_sale_record_asked_in_vain): asking closes it for good as such a one, so the record the
// pump gives from then on, its own late or a later pour's, is judged by the figures the sale was
// billed at, never taken to correct it. Nothing else waits there for the count, and the nozzle is
// read once the sale has left it: figures read beside the sale are kept (keep_last_pour_figures),
// and a start that finds a pour keyed while the core was away past them holds its first sale's
// preset for a reading past that pour, which a pump answering its totaliser stale for long keeps
// from coming (the sale refused for want of a totaliser).
//
// The invariant: a held write goes only at a count the till knows is current and billed, no pour
// between the reading and the write unseen (the figures after the silence held against those read
// before it); figures read beside a closed sale never rebill it unless they are exactly its own,
// and a pour keyed in the silence is billed on its own before the write goes. On a nozzle with no
// write held nothing is asked beside a closed sale, and a record given late there is judged as
// before.
bool FuelingAnswerRun::figures_asked_for_held_write(const std::string& nozzle_id, const std::string& order_id) {
  const bool held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && price_write_held(it->second);
  });
  if (!held) return false;
  if (closed_sale_record_taken(nozzle_id, order_id)) return true;
  if (closed_sale_record_untaken(nozzle_id, order_id)) return true;
  if (!closed_sale_record_asked_in_vain(nozzle_id, order_id)) return false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    nozzles[nozzle_id].record_order_closed_for_good = true;
  });
  return true;
}

// A reading on a nozzle where no order's pour runs: the pump's figures of its last pour are asked
// for while they are to be held against those read before a silence (kRecordAsks times at most: a
// pump that gives none leaves its readings to the record alone). Otherwise a reading found all
// billed is the count the figures read before it stand at, when nothing could have poured
// between; else they are asked for once at that reading, for a silence to find them. Asked only
// where no order is on the nozzle, the sale's preset still waits there, or beside a closed sale
// for a price write held (figures_asked_for_held_write). A closed sale still waiting for its
// record takes the first one after its pour as its own (see note_closed_link_record), and a pour
// begun unheard since would be it: that nozzle is read once the sale has left it (a Genuine sale,
// closed for good from the pump's display figures, takes none but its own figures; nor does a
// Shelf or Azt one closed from its reading after its record was asked for in vain, once asked
// beside for a held write).
void FuelingAnswerRun::ask_last_pour_figures(const std::string& nozzle_id, bool may_ask) {
  bool ask = false;
  bool gave_up = false;
  bool gave_up_for_sale = false;
  std::optional<std::pair<std::string, std::uint64_t>> arm_unchecked;
  std::optional<repositories::LastPourFigures> raised;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (state.pour_check_due) {
      if (!may_ask) return;
      if (state.pour_check_asks >= kRecordAsks) {
        state.pour_check_due = false;
        state.pour_check_asks = 0;
        gave_up = true;
        // No figures vouch for a move held for them: the readings alone tell, as before any were read.
        if (std::exchange(state.move_held_for_check, false)) state.move_held_to_figures.reset();
        // A check a sale's start began leaves the sale as it would have been without it: armed
        // at the reading it held. The next start asks again only once the pump gives figures.
        gave_up_for_sale = std::exchange(state.pour_check_for_sale, false);
        if (gave_up_for_sale) {
          state.seen_pour_fresh = false;
          state.figures_unanswered = true;
        }
        if (!state.armed) return;
        const auto held = std::exchange(state.armed->checked_total, std::nullopt);
        if (gave_up_for_sale && held && state.armed->held_preset) arm_unchecked = {state.armed->order_id, *held};
        return;
      }
      ++state.pour_check_asks;
      ask = true;
      return;
    }
    if (!state.billed_total || !state.total_current) return;
    if (state.seen_pour && state.seen_pour_fresh) {
      if (*state.billed_total > state.seen_pour_at || !state.seen_pour_bound) {
        state.seen_pour_at = *state.billed_total;
        state.seen_pour_bound = true;
        raised = repositories::LastPourFigures{*state.seen_pour, state.seen_pour_at};
      }
      return;
    }
    if (!may_ask || state.seen_pour_asked_at == state.billed_total) return;
    state.seen_pour_asked_at = state.billed_total;
    ask = true;
  });
  if (gave_up && gave_up_for_sale) {
    usecases_logger()->warn(
        "pump gave no figures of its last pour on nozzle {} before a sale (addr={}): its readings are held against "
        "the record alone",
        nozzle_id, addr_);
    if (arm_unchecked && nozzle_ == nozzle_id) arm_held_preset(arm_unchecked->first, arm_unchecked->second);
  } else if (gave_up) {
    usecases_logger()->warn(
        "pump gave no figures of its last pour on nozzle {} after the line's silence (addr={}): its readings are held "
        "against the record alone",
        nozzle_id, addr_);
  }
  if (raised) keep_last_pour_figures(nozzle_id, *raised);
  if (ask) send_to(nozzle_id, {K::ReadTransaction});
}

// The pump's figures of its last pour, on the answering nozzle where no order's pour runs. After a
// silence, figures other than those read before it are a pour that ended since (keyed in the
// silence, nobody's sale): the totaliser stands past the count they were read at by their volume
// at least, and a reading short of that is stale (see stale_after_unsold_pour), never found all
// billed or an arming. The reading past it bills the pour (recovered) before any sale is armed.
// Figures that are those read before the silence show that no pour ended unheard from then until
// the pump gave them: a reading the pump gave before them, held back for them while a sale's preset
// waited for the totaliser, is vouched for by them (returned; the preset goes at it). The line
// answers in order, so a reading that came before the figures was given before them, however late
// either came: a line that answers late now and then (a pump or a core starved of the processor)
// holds the sale no longer than one round of the check.
std::optional<std::uint64_t> FuelingAnswerRun::check_last_pour_figures(std::uint32_t volume) {
  if (!nozzle_) return std::nullopt;
  // Held after a start before any reading was found all billed (a sale waiting for the
  // totaliser takes the first readings): the record says where the billed pours end, else (no
  // sale armed there yet) the count the kept figures were read at, a billed reading then.
  std::optional<std::uint64_t> billed_now;
  if (fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        const auto& state = nozzles[*nozzle_];
        return state.pour_check_due && state.seen_pour && !state.billed_total;
      })) {
    const auto billed = read_or_warn("billed totaliser", *nozzle_, [&](const database::Conn& conn) {
      return repositories::find_nozzle_billed_total(conn, *nozzle_);
    });
    if (billed) billed_now = *billed;
  }
  std::optional<std::uint64_t> reach;
  std::optional<std::uint64_t> vouched;
  repositories::LastPourFigures kept;
  bool after_silence = false;
  bool due = false;
  bool unsold_past = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    due = std::exchange(state.pour_check_due, false);
    const bool for_sale = std::exchange(state.pour_check_for_sale, false);
    after_silence = due && !for_sale;
    figures_check_for_sale_ = due && for_sale;
    state.pour_check_asks = 0;
    // Asked for a doubted drop that took an earlier one's place (NozzleState::drop_figures).
    if (std::exchange(state.drop_figures_asked, false)) state.drop_figures = volume;
    std::optional<std::uint64_t> checked;
    if (state.armed) checked = std::exchange(state.armed->checked_total, std::nullopt);
    if (due && state.seen_pour == volume) vouched = checked;
    // Read after the reading held for them: they decide a move held to them at the arming.
    if (vouched && state.armed) state.armed->held_move_checked = *vouched;
    if (due && state.seen_pour && !state.billed_total) state.billed_total = billed_now.value_or(state.seen_pour_at);
    if (after_silence) {
      state.gap_vouched = state.seen_pour == volume;
      if (state.doubted_total) state.doubted_total->heard = state.gap_vouched;
      if (state.superseded_doubt) state.superseded_doubt->heard = state.gap_vouched;
      // A move held for this check: other figures are a pour that ended in the silence (or while the
      // core was away), and the move is billed as any; the same ones keep it held to them.
      if (state.move_held_for_check && !state.gap_vouched) state.move_held_to_figures.reset();
      state.move_held_for_check = false;
    }
    // Asked for a check or not, other figures are a pour that ended after the ones before were
    // read, when the totaliser stood at their count at least: read idle after a pour shown begun
    // whose end went unheard, a stale reading found all billed counts no pour of them.
    if (state.seen_pour && *state.seen_pour != volume && state.seen_pour_bound) {
      // A pour that ended in the silence while a count stood doubted (see
      // DoubtedTotal::silence_pours).
      auto& doubted = state.doubted_total;
      if (after_silence && doubted) doubted->silence_pours.push_back(volume);
      reach = state.seen_pour_at + volume;
      if (state.billed_total && *reach > *state.billed_total) {
        const auto past = std::min<std::uint64_t>(*reach - *state.billed_total, UINT32_MAX);
        state.unsold_poured = std::max(state.unsold_poured, static_cast<std::uint32_t>(past));
        unsold_past = true;
      }
      state.seen_pour = volume;
      // Unasked, the billed reading may bound them closer (a sale's own pour, billed since).
      state.seen_pour_at = due ? *reach : std::max(*reach, state.billed_total.value_or(0));
    } else {
      // Held to the billed reading known now (a lower bound; a reading found all billed while
      // they are fresh moves it on).
      state.seen_pour = volume;
      state.seen_pour_at = state.billed_total.value_or(0);
    }
    state.seen_pour_bound = true;
    state.seen_pour_fresh = true;
    state.figures_unanswered = false;
    kept = repositories::LastPourFigures{volume, state.seen_pour_at};
    if (due) {
      // Read again at once: the next reading is held against the figures.
      state.total_current = false;
      state.statuses_since_total_asked = kNozzleAnswerStatuses;
    }
  });
  keep_last_pour_figures(*nozzle_, kept);
  if (reach && after_silence) {
    usecases_logger()->warn(
        "pump shows a last pour of {} on nozzle {} other than before the line's silence (addr={}): its totaliser "
        "stands at {} at least, and no reading short of it is billed or armed at",
        volume, *nozzle_, addr_, *reach);
  } else if (reach && (due || unsold_past)) {
    usecases_logger()->warn(
        "pump shows a last pour of {} on nozzle {} that no status showed (addr={}): its totaliser stands at {} at "
        "least, and no reading short of it is billed or armed at",
        volume, *nozzle_, addr_, *reach);
  }
  return vouched;
}

// The figures just held, kept on the nozzle's record: a core started again holds the first
// figures it reads against them (take_up_last_pour_figures), as after a silence. Not kept, a
// start finds older ones, whose count is lower: a lower bound all the same.
void FuelingAnswerRun::keep_last_pour_figures(const std::string& nozzle_id,
                                              const repositories::LastPourFigures& figures) {
  const auto kept = [&]() -> types::Result<void> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::save_nozzle_last_pour_figures(database::Conn(lease.db()), nozzle_id, figures, now());
  }();
  if (!kept) {
    usecases_logger()->warn("last pour figures of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(kept.error()));
  }
}

// The first answer this process has from the pump: it may have poured while the core was away
// and answer its totaliser stale (a count the record reached). As after a silence, no reading is
// current until the pump's figures of its last pour have been read and held against those kept
// before (none kept: the record alone decides, as before any figures were read).
void FuelingAnswerRun::take_up_last_pour_figures() {
  for (const auto& n : d().nozzles) {
    if (!n.id) continue;
    const auto kept = read_or_warn("last pour figures", *n.id, [&](const database::Conn& conn) {
      return repositories::find_nozzle_last_pour_figures(conn, *n.id);
    });
    if (!kept || !*kept) continue;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*n.id];
      if (state.seen_pour) return;
      state.seen_pour = (*kept)->volume;
      state.seen_pour_at = (*kept)->at_total;
      state.seen_pour_bound = (*kept)->bounded;
      state.seen_pour_fresh = false;
      state.total_current = false;
      state.billed_check_due = false;
      state.pour_check_due = true;
      state.pour_check_for_sale = false;
      state.pour_check_asks = 0;
    });
  }
}

// The reading a held preset is armed at stands past the billed pours by less than the pump's record
// of its last pour, read after it for the sale (take_held_move_record; on Sanki, one given just
// before it, ArmedOrder::record_before_held_move), a pour the billed ones do not show: as on an
// idle nozzle (pour_begun_below_billed), that pour began below the billed reading, on a counter
// set back before it, and the move is no measure of it. Billed whole from where it began
// (bill_pour_begun_at), before the sale is armed past it: true when that is so. The rule held on
// every path that bills a move past the billed pours: a pour the pump's record shows is billed
// once, at its own figures, never cut to the move.
bool FuelingAnswerRun::bill_held_move_begun_below(const records::NozzleEntity& nozzle,
                                                  const std::string& fueling_order_id, std::uint64_t total,
                                                  const std::optional<ArmedOrder::HeldMoveRecord>& record) {
  if (!record) return false;
  const auto billed = read_or_warn("billed totaliser", *nozzle.id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_total(conn, *nozzle.id, fueling_order_id);
  });
  if (!billed || !*billed) return false;
  UnbilledPour pour;
  pour.total = total;
  pour.billed = **billed;
  pour.volume = record->volume;
  pour.amount = record->amount;
  pour.figures_after_total = true;
  const auto begun = pour_begun_below_billed(*nozzle.id, pour);
  if (!begun) return false;
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return false;
  if (d().port && d().port->protocol == records::DispenserProtocolType::Sanki) pour.record_number = record->snr;
  bill_pour_begun_at(nozzle, pour, *begun);
  return true;
}

// The totaliser read for a sale whose preset waits for it stands past the billed pours: the
// difference is what the pump poured while nobody's sale was on it, one recovered order.
bool FuelingAnswerRun::recover_before_arming(const records::NozzleEntity& nozzle, const std::string& fueling_order_id,
                                             std::uint64_t total) {
  if (!recover_past_billed(nozzle, fueling_order_id, total, std::nullopt)) return false;
  release();
  return true;
}

// What the nozzle's totaliser stands past its billed pours (the sale `fueling_order_id` on it
// poured nothing), billed as one recovered order, from `figures` (the pump's record of its last
// pour) when they are that move; `with` writes in the same transaction. None when nothing stands
// past them or the billed reading is not known; else whether the order was made.
std::optional<bool> FuelingAnswerRun::recover_past_billed(
    const records::NozzleEntity& nozzle, const std::string& fueling_order_id, std::uint64_t total,
    const std::optional<records::bs::ReadTransaction>& figures,
    const std::function<types::Result<void>(const database::Conn&)>& with) {
  const auto billed = read_or_warn("billed totaliser", *nozzle.id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_total(conn, *nozzle.id, fueling_order_id);
  });
  if (!billed || !*billed || total <= **billed) return std::nullopt;
  UnbilledPour pour;
  pour.total = total;
  pour.billed = **billed;
  if (figures && figures->volume != 0 && figures->volume == total - pour.billed) {
    pour.volume = figures->volume;
    pour.amount = figures->amount;
    if (entry_ && d().port && d().port->protocol == records::DispenserProtocolType::Sanki)
      pour.record_number = figures->snr;
  }
  return recover_from_totaliser(nozzle, pour, with);
}

// A pump that pours a sale only on the station's start (BlueSky, Korvane, Sanki, Azt), and the
// order on the nozzle, armed by this run of the core, has its preset sent to the pump and no start
// gone out for it: the pump cannot have begun the order's pour, and a pour it shows is none of the
// order's (tick_before_the_start). On Sanki and Azt the start follows the preset's
// acknowledgement by a short wait, so a pour shown in that wait is one keyed at the pump as the
// preset reached it; so is one shown while the pump's refusal of the preset (Azt refuses a preset
// written while it pours) is being looked into, as no start goes before the pump shows the preset
// held.
bool FuelingAnswerRun::pour_before_the_start(const std::string& nozzle_id, const std::string& order_id) {
  if (!entry_ || !d().port || pours_preset_on_lift(d())) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !it->second.armed) return false;
    const auto& armed = *it->second.armed;
    return armed.order_id == order_id && !armed.held_preset && armed.preset_sent_at != types::MonotonicTime{} &&
           !armed.start_sent;
  });
}

// The order's preset still waits on the nozzle for its totaliser: the pump has not had it, so no
// reading or record it gives is that order's.
bool FuelingAnswerRun::preset_unsent(const std::string& order_id) {
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!nozzle_id) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_id);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == order_id &&
           it->second.armed->held_preset.has_value();
  });
}

// The totaliser of an idle nozzle stands past the reading its order stored at arming, in an answer
// the pump could not have poured the order's pour by: one from an exchange the port began before
// the order's preset was handed to it (on any pump: the line answers in order, so the pump had not
// had the preset; a burst of answers held back by a slow line may bring a pour keyed between two
// of them just after the sale was armed at the reading before it), or, on a pump that pours a sale only on the
// station's start, sent once it has acknowledged the preset (all but Shelf and Genuine, which run an accepted preset by
// themselves), before that start went out. The move is a pour made before the order, one the
// station did not hear (keyed at the pump in a silence or while answers were lost or late, the
// sale armed at the count the totaliser answered before it). The move past the billed pours is
// billed as one recovered order (from the pump's record held for the order, when it is that
// move), and the order is armed again at the reading, in the same transaction: its own pour is
// counted from there. True when that is done; false leaves the reading to the rules below. An
// inquiry into a preset whose answer never came (begin_preset_inquiry) gives the arming it holds
// (`inquired`).
bool FuelingAnswerRun::bill_move_before_the_start(const std::string& nozzle_id, const std::string& order_id,
                                                  std::uint64_t volume, std::optional<std::uint64_t> inquired) {
  if (!entry_ || !pour_may_run(nozzle_id, order_id)) return false;
  const bool pours_on_start = !pours_preset_on_lift(d());
  const auto asked = asked_monotonic();
  bool before_preset = false;
  const auto armed_total = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto none = std::optional<std::uint64_t>();
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end()) return pours_on_start ? inquired : none;
    if (it->second.shown_order == order_id) return none;
    const auto& armed = it->second.armed;
    const bool own = armed && armed->order_id == order_id;
    if (own && armed->held_preset) return none;
    before_preset = own && armed->preset_sent_at != types::MonotonicTime{} && asked < armed->preset_sent_at;
    if (before_preset) return armed->armed_total;
    if (!pours_on_start || (own && start_may_have_reached(*armed))) return none;
    if (inquired) return inquired;
    return own ? armed->armed_total : std::nullopt;
  });
  if (!armed_total || volume <= *armed_total) return false;
  const auto billed = bill_move_as_pour_before(nozzle_id, order_id, volume);
  if (!billed) return false;
  if (!*billed) return true;  // the order stays armed where it was, the move unbilled: read again
  usecases_logger()->warn(
      "totaliser of the nozzle of order {} stands {} past its arming before its {} went out (addr={}): the "
      "pump could not pour for it, so the move is a pour before it; billed on its own, and the order is armed "
      "again at {}",
      order_id, volume - *armed_total, before_preset ? "preset" : "start", addr_, volume);
  return true;
}

// The move of the nozzle's totaliser to `volume`, past the order's arming, is no pour of the
// order's: billed as one recovered order (from the pump's record held for the order, when it is
// that move), and the order armed again at the reading in the same transaction. True when that is
// done; false when the record leaves the move unbilled for now (the order stays armed where it
// was, the reading asked again); none leaves the reading to the caller's other rules.
std::optional<bool> FuelingAnswerRun::bill_move_as_pour_before(const std::string& nozzle_id,
                                                               const std::string& order_id, std::uint64_t volume) {
  const auto found = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_id; });
  if (found == d().nozzles.end()) return std::nullopt;
  const records::NozzleEntity nozzle = *found;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order || !line->fueling_order->id) return std::nullopt;
  const std::string fueling_order_id = *line->fueling_order->id;
  const auto held = held_records(ctx_.app().state).with([&](auto& records) {
    std::optional<records::bs::ReadTransaction> record;
    if (const auto it = records.find(order_id); it != records.end()) record = it->second;
    return record;
  });
  // The order poured nothing: the billed reading is the one before it.
  const auto made = recover_past_billed(nozzle, fueling_order_id, volume, held, [&](const database::Conn& conn) {
    return repositories::move_fueling_arming(conn, fueling_order_id, volume);
  });
  if (!made) return std::nullopt;
  if (!*made) return false;
  held_records(ctx_.app().state).with([&](auto& records) { records.erase(order_id); });
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (!state.armed || state.armed->order_id != order_id) return;
    state.armed->armed_total = volume;
    state.armed->unheard_checks = 0;
  });
  // The figures its line took from the move (a pour shown as the order's before it was found
  // none of the order's) went back to 0 with the arming: so in the till's list.
  (void)apply_fueling_reading(ctx_.active_orders(), addr_, order_id, 0, 0, "arming moved", ClosedPour::Drop);
  return true;
}

// The totaliser of an idle nozzle stands past the reading the order on it stored at arming,
// while the pump has shown no pour of that order: the pump poured for the order unheard (its
// answers lost from the start of the pour to its end, or a pour begun and ended between two
// polls). Any pour there since the arming is the order's, so the pour is taken as shown and its
// figures are read as those of any pour that has ended.
void FuelingAnswerRun::poured_unheard(const std::string& order_id, std::uint64_t volume) {
  if (!pour_may_run(*nozzle_, order_id)) return;
  // The reading the order was armed at, where the move past it is proven the order's pour.
  const auto armed_total = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || it->second.shown_order == order_id) return std::optional<std::uint64_t>();
    const auto& armed = it->second.armed;
    const bool proven = armed && armed->order_id == order_id && !armed->held_preset && armed->armed_total &&
                        volume > *armed->armed_total;
    return proven ? armed->armed_total : std::nullopt;
  });
  if (!armed_total) return;
  usecases_logger()->warn(
      "totaliser of the nozzle of order {} moved past its arming with no pour shown (addr={}): reading the pour",
      order_id, addr_);
  // Past what the order's preset lets the pump pour, the move is not all the order's: the pump's
  // figures are held against it as after a silence (a pour keyed at the pump before the order's,
  // the order armed at a count that answered stale, is none of the order's).
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  const auto bound = line && line->fueling_order ? preset_bound(*line->fueling_order) : std::nullopt;
  if (bound && volume - *armed_total > *bound) {
    unheard_ends(ctx_.app().state).with([&](auto& ends) { ends[order_id] = UnheardEnd{*armed_total, volume, 0}; });
    usecases_logger()->warn(
        "totaliser of the nozzle of order {} stands {} past its arming, more than its preset lets the pump pour "
        "(addr={}): its figures are held against the move",
        order_id, volume - *armed_total, addr_);
  }
  note_pour_running();
}

}  // namespace dorvant::usecases
