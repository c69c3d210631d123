// The answer path and the pump's readings: a reading into the open order's fuelling line, the
// settle window and the close of the pour, and a pour found without an order, adopted.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "repositories/equipment/tank_repository.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "station/dispenser_ops.hpp"
#include "station/liveness.hpp"
#include "shared/types/time_db.hpp"

namespace dorvant::usecases {

namespace {

namespace hub = records::hub;

}  // namespace

// `volume` is the pump's figures of a pour the core knows on the nozzle: its last pour's as read
// idle, the record of the last pour that ended there, or that of the newest pour billed there.
bool FuelingAnswerRun::figures_of_a_known_pour(const std::string& nozzle_id, std::uint32_t volume) {
  if (fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
        const auto it = nozzles.find(nozzle_id);
        return it != nozzles.end() && it->second.seen_pour == volume;
      }))
    return true;
  if (previous_pours(ctx_.app().state).with([&](const auto& pours) {
        const auto it = pours.find(nozzle_id);
        return it != pours.end() && it->second.record && it->second.record->volume == volume;
      }))
    return true;
  return kept_pour_records(ctx_.app().state).with([&](const auto& records) {
    const auto it = records.find(nozzle_id);
    return it != records.end() && it->second.volume == volume;
  });
}

// A pour's running figures (update_fueling_figures: its volume and amount alone) commit without
// waiting for the disk, so the answer path (and the front end's event after the write) is not
// held by the disk at every reading: a killed process keeps them; a power cut may take back the
// last ones. The pour's close commits its figures synced with itself, and a pour a restart cut
// short is read again from the pump (its record or its totaliser).
void FuelingAnswerRun::on_tick(std::uint32_t volume, std::uint32_t amount) {
  if ((volume != 0 || amount != 0) && d().pending_refused_preset) {
    usecases_logger()->warn("refused preset not confirmed (addr={}): the pump is pouring \u2014 the order stays",
                            addr_);
    d().pending_refused_preset.reset();
  }
  serial();
  // Figures of a pour the pump showed with nobody's sale on the nozzle: the totaliser is to stand
  // past the billed reading by as much (NozzleState::unsold_poured). So too with a sale there whose
  // preset is held back for the totaliser (the pump has not had it), unless they are the figures
  // of a pour the core knows already (a delivery shown where none runs, the display still showing
  // the last pour): those stand for no pour since, and the sale would wait for ever.
  if (nozzle_) {
    const auto* linked = open_fueling_nozzle(d(), nozzle_);
    const bool held = linked && linked->id == nozzle_ && preset_unsent(*linked->fueling_order_id);
    if (!linked || (held && !figures_of_a_known_pour(*nozzle_, volume))) {
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[*nozzle_];
        if (state.unsold_delivery_shown) state.unsold_poured = std::max(state.unsold_poured, volume);
      });
    }
  }
  // The display's figures of the last pour, asked for a finished pour found where no order's pour
  // runs (a closed sale's nozzle included: the display shows the pour after it).
  const bool stopped = !d().fueling_state.start && !d().fueling_state.pause;
  if (default_pump_ && stopped && unbilled_total_pending() && unbilled_answering_nozzle())
    return on_unbilled_figures(volume, amount, {});
  // Asked for readings behind a doubt across the wrap, or for a doubted drop that took an earlier
  // one's place, on a nozzle where no order's pour runs (NozzleState::doubt_figures,
  // NozzleState::drop_figures): kept for the next reading, nothing else taken from them.
  if (default_pump_ && stopped && nozzle_ && (!open_fueling_nozzle(d(), nozzle_) || unbilled_answering_nozzle())) {
    const bool asked = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*nozzle_];
      const bool for_wrap = std::exchange(state.doubt_figures_asked, false);
      const bool for_drop = std::exchange(state.drop_figures_asked, false);
      if (for_wrap) state.doubt_figures = volume;
      if (for_drop) state.drop_figures = volume;
      return for_wrap || for_drop;
    });
    if (asked) {
      usecases_logger()->info(
          "display figures of the last pour on nozzle {} read for readings behind a doubted count (addr={}, vol={}, "
          "amount={})",
          *nozzle_, addr_, volume, amount);
      return;
    }
  }
  // Asked for a move held to them while the nozzle's sale waits for the totaliser
  // (held_move_needs_record): no pour of the sale's runs, its preset has not gone.
  if (default_pump_ && stopped && held_move_record_awaited()) {
    const PumpRecordFigures figures{0, volume, amount};
    return take_held_move_record(figures, figures_of_newest_billed_pour(*nozzle_, figures));
  }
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

// The one rule on a pump that pours a sale only on the station's start (BlueSky, Korvane, Sanki,
// Azt): a sale is billed only the pour its own preset started, and that pour begins with the start.
// A pour the pump shows once the preset has gone and before the start went out was running before
// the preset reached the pump (keyed at the pump just after the idle status that let the preset go:
// its figures already moving at the preset's acknowledgement, or past the preset), and the pump
// answers a preset written while it pours without stopping that pour at it (Azt refuses it). Its
// figures are none of the sale's: it is a pour of its own, and a delivery shown with nothing poured
// is none at all. Once it has ended, its figures are held for the order as a record of an earlier
// pour (the display's on BlueSky and Korvane; on Sanki and Azt the pump's record of it, held as it
// comes, see record_before_pour_proven) and the totaliser is read: the move past the arming is
// billed as one recovered order (from those figures where they are that move; nothing where the
// totaliser did not move, the delivery shown being none), the sale armed again past it in the same
// transaction, and the sale's preset goes once more (after_met_pour): the sale is billed what the
// pump measures after it. An inquiry into a refused preset bills the move on its own read-back
// (recover_restored_pour). True when the figures were taken here (none of the order's).
bool FuelingAnswerRun::tick_before_the_start(const std::string& order_id, std::uint32_t volume, std::uint32_t amount) {
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!nozzle_id || !pour_before_the_start(*nozzle_id, order_id)) return false;
  // Only once the pump showed that pour (note_delivery): a reading with none shown is left to the
  // rules below (the previous pour's figures, or a pour begun and ended between two polls).
  const bool stopped = !d().fueling_state.start && !d().fueling_state.pause;
  const auto met = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) -> std::optional<bool> {
    auto& armed = nozzles[*nozzle_id].armed;
    if (!armed || !armed->met_pour) return std::nullopt;
    if (stopped) armed->met_pour_ended = true;
    return stopped;
  });
  if (!met) return false;
  if (!*met || !default_pump_) {
    // On Sanki and Azt the pump's record of that pour, held for the order when it comes (see
    // record_before_pour_proven), is its figures: the display's are not kept.
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, order={}, vol={}, amount={}): the order's start has not gone out, and the "
        "pump pours a sale only on it: the reading is a pour keyed at the pump",
        addr_, order_id, volume, amount);
    if (*met) send_to(*nozzle_id, {K::ReadTotal});
    return true;
  }
  held_records(ctx_.app().state).with([&](auto& records) {
    records::bs::ReadTransaction figures;
    figures.volume = volume;
    figures.amount = amount;
    records[order_id] = figures;
  });
  usecases_logger()->warn(
      "pump poured on the nozzle of order {} before its start went out (addr={}, vol={}, amount={}): begun before "
      "its preset reached the pump, a pour of its own; the totaliser is read to bill it",
      order_id, addr_, volume, amount);
  send_to(*nozzle_id, {K::ReadTotal});
  return true;
}

// The totaliser was read after a pour the order's preset met (tick_before_the_start) had ended, and
// the move it proves is billed: the preset, whose answer came while that pour ran, goes once more,
// and the start waits for its answer. True when such a pour had ended: on BlueSky and Korvane once
// the display's figures of it were read on the idle nozzle; on Sanki and Azt, whose record of it
// is its figures, once a status shows it ended (the totaliser is read only on such a status).
bool FuelingAnswerRun::after_met_pour(const std::string& nozzle_id, const std::string& order_id) {
  const bool ended = !d().fueling_state.start && !d().fueling_state.pause;
  const auto preset = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    std::optional<station::DispenserCommand> command;
    auto& armed = nozzles[nozzle_id].armed;
    if (!armed || armed->order_id != order_id || !armed->met_pour) return command;
    if (!armed->met_pour_ended && (default_pump_ || !ended)) return command;
    armed->met_pour = false;
    armed->met_pour_ended = false;
    armed->preset_acknowledged = false;
    armed->statuses = 0;
    armed->waiting_since = answer_clock_now();
    command = armed->preset;
    return command;
  });
  if (!preset) return false;
  held_records(ctx_.app().state).with([&](auto& records) { records.erase(order_id); });
  usecases_logger()->info(
      "preset of order {} sent once more (addr={}): its answer came while a pour keyed at the "
      "pump ran",
      order_id, addr_);
  send_to(nozzle_id, *preset);
  return true;
}

// On a pump that pours a sale only on the station's start and keeps its own record of a pour
// (Sanki, Azt), a pour shown once the sale's start went out is taken for the sale's. The pump
// stops a sale at its preset, though: figures of that pour past it (more litres than a volume
// preset, a larger amount than an amount preset) are none of the sale's. It is a pour keyed at the
// pump as the preset reached it, first shown after the start went out (on Sanki the start follows
// the preset's acknowledgement by a short wait, and a status handled late by a busy core shows the
// keyed pour only after it), which the pump ran on its own limit past the sale's preset and the
// start. The sale is taken back to one whose start has not gone out and whose preset met a pour
// (tick_before_the_start): its running figures cleared, the pump's record of that pour held for
// it (`record`, when these figures are it; else the record the pump gives once that pour has
// ended), the totaliser read once it has ended, the move past the sale's arming billed as one
// recovered order from that record (at the pump's own figures) with the sale armed again past it
// in the same transaction, and the sale's preset sent once more (after_met_pour): the sale is
// billed only what the pump measures after it, or let go of where the pump refuses it. True when
// the figures were taken so, none of the sale's. A shorter keyed pour the pump's figures cannot
// tell from the sale's: it stays the sale's. Litres with no amount of the pump's pass an amount
// preset only at the price the pump pours at (litres_tell_amount_preset).
bool FuelingAnswerRun::started_pour_past_the_preset(const std::string& order_id, std::uint32_t volume,
                                                    std::uint32_t amount, const records::bs::ReadTransaction* record) {
  if (!entry_ || !d().port || !own_transaction_pump(d()) || pours_preset_on_lift(d())) return false;
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!nozzle_id) return false;
  if (restored_pours(ctx_.app().state).with([&](const auto& pours) { return pours.contains(order_id); })) return false;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  if (!line || !line->fueling_order || line->fueling_order->d_move) return false;
  const auto money = amount != 0 ? amount : amount_at_line_price(order_id, volume);
  if (!past_preset(*line->fueling_order, volume, money)) return false;
  if (amount == 0 && !litres_tell_amount_preset(*nozzle_id, *line->fueling_order)) return false;
  const bool stopped = !d().fueling_state.start && !d().fueling_state.pause;
  const bool taken = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_id];
    auto& armed = state.armed;
    if (!armed || armed->order_id != order_id || !armed->start_sent || armed->held_preset || !armed->armed_total ||
        armed->preset_sent_at == types::MonotonicTime{})
      return false;
    armed->start_sent = false;
    armed->met_pour = true;
    armed->met_pour_ended = stopped || record != nullptr;
    armed->preset_acknowledged = false;
    if (state.shown_order == order_id) state.shown_order.reset();
    return true;
  });
  if (!taken) return false;
  if (record) {
    held_records(ctx_.app().state).with([&](auto& records) { records.insert_or_assign(order_id, *record); });
  } else {
    held_records(ctx_.app().state).with([&](auto& records) { records.erase(order_id); });
  }
  usecases_logger()->warn(
      "pump shows a pour on the nozzle of order {} past its preset (addr={}, vol={}, amount={}): the pump stops the "
      "order's pour at its preset, so this one is a pour keyed at the pump before its start; billed on its own once "
      "it has ended, and the order's preset goes once more",
      order_id, addr_, volume, money);
  if (stopped || record) send_to(*nozzle_id, {K::ReadTotal});
  const bool settling = d().settling.has_value();
  d().settling.reset();
  release();
  if (settling) emit_fueling_event(ctx_, hub::DispenserSettling{side_, std::nullopt});
  // The figures the sale's line took from that pour's readings are none of its own.
  if (auto cleared = apply_fueling_reading(ctx_.active_orders(), addr_, order_id, 0, 0, "pour past the preset",
                                           ClosedPour::Drop)) {
    if (repositories::update_fueling_figures(ctx_.store(), cleared->fueling_order, now())) {
      emit_fueling_event(ctx_, hub::ActiveOrder{std::move(cleared->order)});
    }
  }
  return true;
}

// The invariant of a sale's preset: it reaches the pump at most once for each start the pump
// takes, and a pour the pump made on it is that sale's, never one nobody sold. A pump whose
// running figures carry no amount (Azt) shows how far a pour went in litres alone, and the
// litres an amount preset lets it pour are the amount at the price the pump pours at. The line's
// price is that price only where the till knows the pump holds it: a price the pump accepted or
// gave there (find_nozzle_set_price), the one the sale was priced at (pump_held_price). Where the
// till does not know it (on Azt before any write taken or record that tells it, the sale at the
// catalogue's), a pump holding a lower price pours more litres than the amount at the line's
// price, and stops at the preset all the same: the litres prove nothing past it. Once they were
// taken for a pour keyed past the preset, billed as one nobody sold, and the preset sent again,
// the pump pouring it once more after each such pour. There only the pump's record, whose amount
// is its own, tells a pour past the preset. True where the litres can tell; a file not read tells
// nothing either.
bool FuelingAnswerRun::litres_tell_amount_preset(const std::string& nozzle_id,
                                                 const records::FuelingOrderEntity& pour) {
  if (pour.preset_type != records::PresetType::Amount) return true;
  const auto set = read_or_warn("price set", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_set_price(conn, nozzle_id);
  });
  return set && *set && **set == pour.unit_price;
}

void FuelingAnswerRun::tick_with_order(const std::string& order_id, std::uint32_t volume, std::uint32_t amount) {
  if (preset_unsent(order_id)) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, order={}, vol={}, amount={}): the order's preset has not gone to the pump, "
        "the reading is an earlier pour's",
        addr_, order_id, volume, amount);
    return;
  }
  if (tick_before_the_start(order_id, volume, amount)) return;
  if (previous_pour_reading(order_id)) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, order={}, vol={}, amount={}): the pump has not begun this order's pour, the "
        "reading is the previous pour's",
        addr_, order_id, volume, amount);
    return;
  }
  // Figures of a pour open across a restart that nothing proved poured are the order's only when
  // they show a pour since its arming (restored_pour_shown).
  const auto shown = restored_pour_shown(order_id, volume, amount);
  const bool unproven = shown ? !*shown : restored_pours(ctx_.app().state).with([&](const auto& pours) {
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
  const PumpRecordFigures as_given{0, volume, amount};  // the display's figures, before any read-back
  const auto read_back = restored_figures(order_id, volume, amount);
  if (read_back == RestoredFigures::AwaitTotal) {
    usecases_logger()->warn(
        "fueling tick dropped (addr={}, order={}, vol={}, amount={}): the pour is open since before the restart (or "
        "its end went unheard) and the totaliser is still to be read",
        addr_, order_id, volume, amount);
    return;
  }
  if (read_back == RestoredFigures::NotTheOrders) return;
  if (release_unpoured_restored(order_id, volume, amount)) return;
  if (read_back == RestoredFigures::AsRead && started_pour_past_the_preset(order_id, volume, amount, nullptr)) return;
  if (own_transaction_pump(d()) && volume != 0 && amount == 0) amount = amount_at_line_price(order_id, volume);
  const bool own = own_transaction_pump(d());
  auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "fueling tick", ClosedPour::Drop);
  if (!applied) return;
  const auto& stored = d().fueling_state;
  const bool gate = applied->was_open && !(own ? (stored.start || stored.pause) : stored.start);
  const auto step = settle_step(gate, own, d().settling, volume, amount, answered_at());
  if (step.close && await_record(order_id)) {
    // The pump's record (with the sale's own amount) closes the pour; these figures wait in it.
    // The pour is read again on every status until the record comes or the asks run out
    // (read_unread_pour: a record asked for is awaited), whatever way its figures came.
    release();
    if (repositories::update_fueling_figures(ctx_.store(), applied->fueling_order, now())) {
      emit_fueling_event(ctx_, hub::ActiveOrder{std::move(applied->order)});
    }
    return;
  }
  const auto before = d().settling;
  if (step.close) {
    note_pour_closed(nozzle_linked_to(order_id), order_id,
                     read_back == RestoredFigures::AsRead ? std::optional(as_given) : std::nullopt);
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
      emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
    }
    return;
  }
  if (repositories::update_fueling_figures(ctx_.store(), applied->fueling_order, now())) {
    kill_point("pour figures stored");
    emit_fueling_event(ctx_, hub::ActiveOrder{std::move(applied->order)});
  }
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

// Shelf and Azt pumps' readings carry no amount of their own (the amount is the volume at the
// price), while their transaction record carries the sale's amount (an amount preset is sold at
// the preset, which the customer was shown). So a pour of theirs never closes from a reading
// while its record may still come: the end of the pour asks for the record and lets it close the
// pour, and each reading after it (every status reads an open pour again) asks once more; only
// after kRecordAsks readings without a record does the reading close it, at the line's price.
// This holds whatever the pour came through (a restart while it ran, a record lost on the line,
// the reading answered before the record an Azt port asks for by itself as the pour ends): the
// till never sees the pour closed at litres × price while the pump has its own amount to give.
// True while the record is awaited.
bool FuelingAnswerRun::await_record(const std::string& order_id) {
  const auto protocol = d().port ? std::optional(d().port->protocol) : std::nullopt;
  if (protocol != records::DispenserProtocolType::Shelf && protocol != records::DispenserProtocolType::Azt)
    return false;
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!nozzle_id) return false;
  const bool ask = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_id];
    if (state.record_order != order_id) {
      state.record_order = order_id;
      state.record_asks = 0;
      state.record_order_closed_for_good = false;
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

void FuelingAnswerRun::close_pour(const std::string& order_id, std::uint32_t volume, std::uint32_t amount,
                                  std::string_view label) {
  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, label, ClosedPour::Keep);
  if (!applied || !applied->was_open) return;
  usecases_logger()->info("closing fueling on {} (addr={}, order={}, vol={}, amount={})", label, addr_, order_id,
                          volume, amount);
  if (auto done = complete_and_publish(ctx_, applied->order)) {
    emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
  }
}

// The order a pour without one is adopted into: the dispenser's single-pour volume (else
// kAdoptedPresetLitres) as a volume preset at the nozzle's product price, no client.
// An order for a pour no sale explains, priced at what the pump poured at: the price the till
// last set on it (find_nozzle_poured_price: the price the pump last accepted or gave, the one
// before it for pours found past a reading while it is pending, or on Shelf, whose presets carry
// the sale's price, a sale armed since), else the nozzle's. The line carries that price,
// so the order's total is its line's and the pump's (its own amount, where it gave one),
// whatever the catalogue says now. With `poured_past` (the reading the pours begin past, made while
// the station may not have watched) the order is of the tank the nozzle drew from at that reading
// (take_poured_tank). The invariant: such an order is at a price the pump held as it poured, so
// that its total is what the pump charged. With no price set there nor an order armed there, a pour
// found past a reading, or one seen running past the billed reading `seen_past`, is at the sale
// price in effect when that reading was taken (price_as_when_read): the pump keeps its price
// until it takes a write, so a pour keyed before a catalogue change and seen after it is never at
// the new price (once it was, its line the pump's amount, its order's total the new price's).
// The pump stood at that count from the till's first reading of it, so the reading is taken as
// that first one (a sale armed there later reads the same count again). With no price set there,
// an order armed after that reading (a sale started after the change, let go of unpoured) gave
// the pump no price, unless its preset carried it (Shelf): it is passed over, and the pour is
// never at that sale's price (once it was, 0.65 l at the new 13000 for the pump's 8125 at 12500).
// An order armed there by then prices it as before. While a write is held back there (none set
// before it), the pump has taken no write from the till: the pour is at the price the station last
// sold at there, the one a sale started then is at (pump_held_price), before any reading's price
// (once it was at the new 13500 of the reading it was found past, for the pump's 12500, beside a
// sale started at 12500 in the same stretch).
DispenserOrderRequest FuelingAnswerRun::adoption_request(const records::NozzleEntity& nozzle,
                                                         std::optional<std::uint64_t> poured_past,
                                                         std::optional<std::uint64_t> seen_past) {
  DispenserOrderRequest request;
  request.preset = d().max_single_volume.value_or(*types::Decimal::parse(kAdoptedPresetLitres));
  request.preset_type = records::PresetType::Volume;
  request.nozzle = station::nozzle_priced_at(nozzle, ctx_.clock().now_utc());
  if (!nozzle.id) {
    if (request.nozzle.tank && request.nozzle.tank->product) request.price = request.nozzle.tank->product->sale_price;
    return request;
  }
  if (poured_past) take_poured_tank(request, *poured_past);
  if (request.nozzle.tank && request.nozzle.tank->product) request.price = request.nozzle.tank->product->sale_price;
  const bool presets_carry_price = d().port && d().port->protocol == records::DispenserProtocolType::Shelf;
  const auto past = poured_past ? poured_past : seen_past;
  const bool held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle.id);
    return it != nozzles.end() && price_write_held(it->second);
  });
  auto poured = [&]() -> types::Result<std::optional<types::Decimal>> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    const database::Conn conn(lease.db());
    std::optional<types::UtcTime> read_at;
    if (past && !presets_carry_price)
      read_at = DORVANT_TRY(repositories::find_nozzle_reading_taken_at(conn, *nozzle.id, *past, true));
    auto price = DORVANT_TRY(repositories::find_nozzle_poured_price(
        conn, *nozzle.id, presets_carry_price,
        poured_past ? repositories::UnsoldPour::FoundPast : repositories::UnsoldPour::Seen, read_at));
    if (price || presets_carry_price || !held) return price;
    if (DORVANT_TRY(repositories::find_nozzle_set_price(conn, *nozzle.id))) return price;
    // A write held back with none set before: the pump has taken no write from the till, so it
    // pours at the price a sale started now is at (pump_held_price), whatever reading it is past.
    return repositories::find_nozzle_poured_price(conn, *nozzle.id, false, repositories::UnsoldPour::Seen);
  }();
  if (!poured) {
    usecases_logger()->warn("price the pump last poured at on nozzle {} not read (addr={}): {}; the nozzle's is taken",
                            *nozzle.id, addr_, types::fmt_app_error(poured.error()));
    return request;
  }
  if (*poured) {
    request.price = **poured;
    if (request.nozzle.tank && request.nozzle.tank->product) request.nozzle.tank->product->sale_price = request.price;
  } else if (past) {
    price_as_when_read(request, *past);
  }
  return request;
}

// The sale price in effect when the till took the nozzle's reading at or below `volume_total`.
// A price's start is kept as it was given, and the price form gives whole seconds: a price put on
// "now" starts at the whole second it was saved in, up to a second before its save. A price that
// took effect after a reading cannot be the one that reading was taken under, so a reading taken
// in the very second a whole-second price started is under the price before it, unless the till
// kept it after that price's save (its updated_at); a start kept with its fraction is compared as
// it stands, and so is one whose save time is not known.
types::Result<std::optional<types::Decimal>> price_when_read(const database::Conn& conn, const std::string& nozzle_id,
                                                             std::span<const records::PriceEntity> prices,
                                                             std::uint64_t volume_total, bool first_at_its_count) {
  if (prices.empty()) return std::optional<types::Decimal>();
  const auto taken_at =
      DORVANT_TRY(repositories::find_nozzle_reading_taken_at(conn, nozzle_id, volume_total, first_at_its_count));
  if (!taken_at) return std::optional<types::Decimal>();
  const auto read_second = taken_at->unix_seconds();
  const auto saved_after_reading = [&](const records::PriceEntity& p) {
    const auto& starts = p.start_time;
    if (starts.subsec_nanos() != 0 || starts.unix_seconds() != read_second) return false;
    const auto saved = types::decode_db_time_text(p.updated_at);
    return saved && *taken_at < *saved;
  };
  std::vector<records::PriceEntity> known;
  known.reserve(prices.size());
  const auto in_effect = [&](const auto& p) { return !saved_after_reading(p); };
  std::ranges::copy_if(prices, std::back_inserter(known), in_effect);
  const auto then = repositories::current_price(known, records::PriceType::Sale, *taken_at);
  if (then.signum() <= 0) return std::optional<types::Decimal>();
  return std::optional<types::Decimal>(then);
}

// A pump the till never set a price on holds the station's price as it stood when the till last
// knew its count, for all the till knows: pours found past a reading are priced at the sale price
// in effect when it was taken, not at one that started since (while the core was down, say).
void FuelingAnswerRun::price_as_when_read(DispenserOrderRequest& request, std::uint64_t poured_past) {
  if (!request.nozzle.tank || !request.nozzle.tank->product || request.nozzle.tank->product->prices.empty()) return;
  auto& product = *request.nozzle.tank->product;
  const auto then_or = [&]() -> types::Result<std::optional<types::Decimal>> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return price_when_read(database::Conn(lease.db()), *request.nozzle.id, product.prices, poured_past, true);
  }();
  if (!then_or || !*then_or) return;
  const auto then = **then_or;
  if (then == request.price) return;
  usecases_logger()->warn(
      "pour past reading {} of nozzle {} priced at {}, the sale price when that reading was taken (addr={}): the "
      "till set no price on the pump since, and {} started after it",
      poured_past, *request.nozzle.id, then.to_string(), addr_, request.price.to_string());
  request.price = then;
  product.sale_price = then;
}

// A pour belongs to the product its nozzle had when it poured: the tank the nozzle's record kept
// with its newest reading at or below `poured_past`, when the nozzle draws from another one now
// (moved while the station was down). Its stock and product are that tank's; a tank no longer
// there, or a reading that kept none, leaves the nozzle's own.
void FuelingAnswerRun::take_poured_tank(DispenserOrderRequest& request, std::uint64_t poured_past) {
  const std::string nozzle_id = *request.nozzle.id;
  std::optional<repositories::NozzleTankMove> move;
  auto tank = [&]() -> types::Result<std::optional<records::TankEntity>> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    const database::Conn conn(lease.db());
    const auto id = DORVANT_TRY(repositories::find_nozzle_tank_at(conn, nozzle_id, poured_past));
    move = DORVANT_TRY(repositories::find_nozzle_tank_move_since(conn, nozzle_id, poured_past));
    if (!id || id == request.nozzle.tank_id) return std::optional<records::TankEntity>();
    return std::optional<records::TankEntity>(DORVANT_TRY(repositories::find_tank(conn, *id)));
  }();
  // Moved to another tank after that reading with none taken since (the line silent, or the core
  // stopped, before the next poll): the pour may have come before the move or after it, which
  // nothing tells. It is billed as the tank of the reading, as a pour found past a reading always
  // is, and the move is named.
  if (move) {
    usecases_logger()->warn(
        "nozzle {} was moved off tank {} at {} with no totaliser reading between its reading {} and the pour found "
        "past it (addr={}): whether the pour came before the move or after it cannot be told; it is billed as the "
        "product of the tank the nozzle had at that reading",
        nozzle_id, move->from_tank_id.value_or("none"),
        move->moved_at ? database::datetime_to_text(*move->moved_at) : std::string("?"), poured_past, addr_);
  }
  if (!tank) {
    usecases_logger()->warn(
        "tank nozzle {} drew from at its reading {} not read (addr={}): {}; the pour is billed from its tank now",
        nozzle_id, poured_past, addr_, types::fmt_app_error(tank.error()));
    return;
  }
  if (!*tank || !(*tank)->product) return;
  usecases_logger()->warn(
      "nozzle {} drew from tank {} at its reading {} and from {} now (addr={}): the pour past that reading is "
      "billed as the product of tank {}",
      nozzle_id, optional_order_text((*tank)->id), poured_past, optional_order_text(request.nozzle.tank_id), addr_,
      optional_order_text((*tank)->id));
  request.nozzle.tank_id = (*tank)->id;
  request.nozzle.tank = std::move(**tank);
}

// A pour found without an order, adopted into one. A nozzle has at most one open order linked at a
// time, and an order's pour stays in the station's sight until it closes: the adoption makes its
// order with the dispenser's entry let go (a close reads the dispenser under an order's lock), so
// the nozzle is marked as adopting before it is, and a sale started meanwhile is refused as on a
// nozzle whose pour is open (start_fueling), never linked there for the adoption to put out of
// sight (open unpoured for ever, its preset or pour the adopted one's). The adopted pour is one
// the pump has shown: the reading was asked for while it delivered, so once the pump stops it is
// read again until its figures close it (read_unread_pour), even when no status after the
// adoption showed it delivering (it ended unheard: the line silent, or the core starved of the
// processor, right after that reading).
//
// Not while a price write is out on the nozzle (pour_waits_for_price): the pour goes unadopted,
// its ticks dropped, and once it has ended it is found past the billed reading and billed when
// the pump's answer has told the price it poured at.
void FuelingAnswerRun::adopt(const records::NozzleEntity& nozzle, std::uint32_t volume, std::uint32_t amount) {
  if (nozzle.id && pour_waits_for_price(*nozzle.id, "running with no order")) return;
  // Where the billed pours end before this one: the adopted pour is armed there, so a pour after
  // it is found past it on the totaliser (an order never armed would hide every later one).
  const auto billed = [&]() -> types::Result<std::optional<std::uint64_t>> {
    if (!nozzle.id) return std::optional<std::uint64_t>();
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::find_nozzle_billed_total(database::Conn(lease.db()), *nozzle.id);
  }();
  auto request = adoption_request(nozzle, std::nullopt, billed ? *billed : std::nullopt);
  const auto adopting = [&](bool on) {
    if (nozzle.id) fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { nozzles[*nozzle.id].adopting = on; });
  };
  adopting(true);
  release();
  stall_point("pour adopting");

  const auto dropped = [&](const types::AppError& why) {
    adopting(false);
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
  if (const auto* line = fueling_line_of(*order);
      billed && *billed && line && line->fueling_order && line->fueling_order->id && nozzle.id) {
    const auto armed = [&]() -> types::Result<void> {
      auto lease = DORVANT_TRY(ctx_.store().acquire());
      return repositories::insert_interval_arming(database::Conn(lease.db()), *line->fueling_order->id, *nozzle.id,
                                                  **billed, now());
    }();
    if (!armed)
      usecases_logger()->warn("adopted pour of order {} not armed at the billed reading (addr={}): {}", order_id, addr_,
                              types::fmt_app_error(armed.error()));
  }

  usecases_logger()->warn("pour without an order adopted (addr={}, nozzle={}, order={})", addr_,
                          optional_order_text(nozzle.id), optional_order_text(order->id));
  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  entry_ = ctx_.dispensers().write(side_);
  if (entry_) {
    for (auto& n : d().nozzles) {
      if (n.id == nozzle.id) n.fueling_order_id = order_id;
    }
  }
  if (nozzle.id) {
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*nozzle.id];
      state.shown_order = order_id;
      state.adopting = false;
    });
    // The pump shows the pour adopted: its readings are this order's, not those of the last pour
    // the pump reported before it (a record read while the nozzle stood idle).
    previous_pours(ctx_.app().state).with([&](auto& pours) {
      const auto it = pours.find(*nozzle.id);
      if (it != pours.end() && it->second.order_id != order_id) it->second.next_pour_shown = true;
    });
  }
  if (entry_) emit_dispenser_copy();
  emit_fueling_event(ctx_, hub::ActiveOrder{*order});

  const auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "adopted pour", ClosedPour::Keep);
  if (!applied) return;
  if (repositories::update_fueling_figures(ctx_.store(), applied->fueling_order, now())) {
    emit_fueling_event(ctx_, hub::ActiveOrder{applied->order});
  }
}

}  // namespace dorvant::usecases
