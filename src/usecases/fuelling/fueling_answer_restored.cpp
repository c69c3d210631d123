// The answer path and the pours open across a restart: each is read back from its pump, carried
// on, started, or released, as what the pump proves allows.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"

namespace dorvant::usecases {

RestoredPours& restored_pours(host::ManagedState& state) {
  if (auto found = state.try_get<RestoredPours>()) return *found;
  state.manage(std::make_shared<RestoredPours>());
  return *state.try_get<RestoredPours>();
}

// The most a preset lets the pump pour, in hundredths of a litre: a volume preset itself, an
// amount preset at the line's price (rounded up, so a pump that stops on the next hundredth
// still pours within it); none for a pour without a preset.
std::optional<std::uint64_t> preset_bound(const records::FuelingOrderEntity& f) {
  using types::RoundingMode;
  std::optional<std::uint64_t> bound;
  if (f.preset_type == records::PresetType::Volume) {
    bound = f.preset_volume.to_scaled_u64(2, RoundingMode::Floor);
  } else if (f.preset_type == records::PresetType::Amount) {
    const auto amount = f.preset_amount.to_scaled_u64(2, RoundingMode::Floor);
    const auto price = f.unit_price.to_scaled_u64(2, RoundingMode::Floor);
    if (amount && price && *price > 0 && *amount <= UINT64_MAX / 100) bound = (*amount * 100 + *price - 1) / *price;
  }
  if (bound && *bound == 0) bound.reset();
  return bound;
}

namespace {

// Whether the pump's figures of a pour are the preset's own end: a volume preset's litres, an
// amount preset's amount, to the hundredth.
bool ends_at_preset(const records::FuelingOrderEntity& f, std::uint64_t volume, std::uint64_t amount) {
  using types::RoundingMode;
  if (f.preset_type == records::PresetType::Volume) {
    const auto preset = f.preset_volume.to_scaled_u64(2, RoundingMode::HalfEven);
    return preset && *preset > 0 && *preset == volume;
  }
  if (f.preset_type == records::PresetType::Amount) {
    const auto preset = f.preset_amount.to_scaled_u64(0, RoundingMode::HalfEven);
    return preset && *preset > 0 && *preset == amount;
  }
  return false;
}

// A pour open across a restart that its pump cannot have poured, nor can pour (see
// restored_start_unsent): nothing proves it poured, and no start went out for it on a pump that
// pours a sale only on the till's start (`pours_on_start`), or no preset went out for it at all
// (no arming kept) on any pump.
bool restored_unstarted(const PourRecovery& pour, bool pours_on_start) {
  return pour.start_unsent && !pour.proven && (pours_on_start || pour.unarmed);
}

}  // namespace

bool past_preset(const records::FuelingOrderEntity& f, std::uint64_t volume, std::uint64_t amount) {
  using types::RoundingMode;
  if (f.preset_type == records::PresetType::Volume) {
    const auto bound = preset_bound(f);
    return bound && volume > *bound;
  }
  if (f.preset_type == records::PresetType::Amount) {
    const auto preset = f.preset_amount.to_scaled_u64(0, RoundingMode::HalfEven);
    return preset && *preset > 0 && amount > *preset;
  }
  return false;
}

// The pump's last pour, the whole move of the totaliser since the order's arming, is past what the
// order's preset lets the pump pour, or the pump's last pour is nothing (its display cleared by
// the order's preset, on a pump that runs it on the lift): the pump poured none of the move for
// the order (a pour keyed at the pump before the order's began, the order armed at a count that
// answered stale). The move is billed as one recovered order and the order is armed again at the
// reading, as a move before its start is; the read-back then begins again from there: the
// totaliser, then what the pump holds.
FuelingAnswerRun::RestoredFigures FuelingAnswerRun::figures_past_the_preset(const std::string& order_id,
                                                                            std::uint64_t interval,
                                                                            std::uint64_t total_now,
                                                                            std::uint32_t volume) {
  const auto nozzle_id = nozzle_linked_to(order_id);
  // Only while the order's pour is open and its preset went out, as for a move before a start.
  if (!entry_ || !nozzle_id || !pour_may_run(*nozzle_id, order_id)) return RestoredFigures::AsRead;
  const auto billed = bill_move_as_pour_before(*nozzle_id, order_id, total_now);
  if (!billed) return RestoredFigures::AsRead;
  if (*billed) {
    usecases_logger()->warn(
        "pour of order {} open since before the restart (addr={}): the totaliser stands {} past its arming and the "
        "pump's last pour, {}, {}: the move is a pour before the order's, billed on its own, and the order is armed "
        "again at {}",
        order_id, addr_, interval, volume, volume == 0 ? "is nothing" : "is more than the order's preset lets it pour",
        total_now);
  }
  // A pour of this run taken as shown from its totaliser alone (poured_unheard): nothing shows one
  // of the order's since its new arming.
  if (*billed)
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*nozzle_id];
      if (state.shown_order == order_id) state.shown_order.reset();
    });
  restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end()) return;
    auto& pour = it->second;
    if (*billed) pour.armed_total = total_now;
    pour.total_now.reset();
    pour.proven = false;
    pour.reads = 0;
    pour.statuses = 1;
    // The figures read are that pour's: they show no pour of the order's since its arming.
    pour.figures_checked = *billed;
  });
  return RestoredFigures::NotTheOrders;
}

SplitPours& split_pours(host::ManagedState& state) {
  if (auto found = state.try_get<SplitPours>()) return *found;
  state.manage(std::make_shared<SplitPours>());
  return *state.try_get<SplitPours>();
}

// The figures the pump gives of a pour open across a restart, held against the nozzle's record:
// the order's pour is the interval from its arming reading to where it ended, bounded by its
// preset. When the totaliser stands further past the arming than the pump's last pour, the pump
// poured again after the order's pour ended unheard (a pour keyed at the pump while the core was
// down): the order bills the pours before the last one, at most its preset, at its line's price,
// and the nozzle's record bills the rest once, as a pour nobody's sale explains. Unless the last
// pour ended at the order's preset and the pours before it did not: the pump stopped there for
// the order, and the pours before were keyed at the pump before the order's began (its arming
// read at a count that answered stale); the order bills the last pour, the record the rest. A
// last pour of nothing, or one past the preset, is none of the order's (figures_past_the_preset).
// Figures that come before the totaliser was read since the restart wait for it. So do those of a
// pour of this run whose end the line was silent across, or that only its totaliser showed past
// what its preset lets the pump pour (see UnheardEnd), split the same way.
FuelingAnswerRun::RestoredFigures FuelingAnswerRun::restored_figures(const std::string& order_id, std::uint32_t& volume,
                                                                     std::uint32_t& amount) {
  const auto kept = split_pours(ctx_.app().state).with([&](const auto& split) -> std::optional<std::uint32_t> {
    const auto it = split.find(order_id);
    return it == split.end() ? std::nullopt : std::optional(it->second);
  });
  std::optional<std::uint64_t> interval;
  std::optional<std::uint64_t> total_now;  // where that interval ends, on a pour open across a restart
  bool await_total = false;
  bool restored = false;
  if (!kept) {
    restored_pours(ctx_.app().state).with([&](const auto& pours) {
      const auto it = pours.find(order_id);
      restored = it != pours.end();
      if (it == pours.end() || !it->second.armed_total) return;
      // A pump that gave no totaliser it can be believed on while the read-back asked for one
      // (kRecoveryReadStatuses statuses) has its figures taken as read: nothing can split them.
      if (!it->second.total_now) {
        await_total = it->second.statuses <= kRecoveryReadStatuses;
        return;
      }
      if (*it->second.total_now > *it->second.armed_total) {
        interval = *it->second.total_now - *it->second.armed_total;
        total_now = it->second.total_now;
      }
    });
  }
  if (!kept && !restored && unheard_end_figures(order_id, interval, total_now)) return RestoredFigures::AwaitTotal;
  if (await_total) return RestoredFigures::AwaitTotal;
  if (kept) {
    volume = *kept;
    amount = amount_at_line_price(order_id, volume);
    return RestoredFigures::Split;
  }
  if (!interval) return RestoredFigures::AsRead;
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  const auto* fueling = line && line->fueling_order ? &*line->fueling_order : nullptr;
  // A pump whose record gives no amount (Shelf) has it at the line's price.
  const auto amount_of = [&](std::uint64_t litres, std::uint32_t given) -> std::uint64_t {
    if (given > 0) return given;
    return amount_at_line_price(order_id, static_cast<std::uint32_t>(std::min<std::uint64_t>(litres, UINT32_MAX)));
  };
  // A last pour of nothing (the display a new preset cleared) or one past the order's preset: the
  // move since the arming holds no pour of the order's.
  if (total_now && fueling &&
      ((volume == 0 && amount == 0) ||
       (volume >= *interval && past_preset(*fueling, volume, amount_of(volume, amount)))))
    return figures_past_the_preset(order_id, *interval, *total_now, volume);
  std::optional<std::uint32_t> split;
  if (volume < *interval) {
    std::uint64_t first = *interval - volume;
    if (fueling && ends_at_preset(*fueling, volume, amount_of(volume, amount)) &&
        !ends_at_preset(*fueling, first, amount_of(first, 0))) {
      usecases_logger()->warn(
          "pour of order {} open since before the restart (addr={}): the totaliser stands {} past its arming, the "
          "pump's last pour is {}, the order's preset: the order bills that pour, the {} before it are no sale's",
          order_id, addr_, *interval, volume, first);
      return RestoredFigures::AsRead;
    }
    if (const auto bound = fueling ? preset_bound(*fueling) : std::nullopt) first = std::min(first, *bound);
    if (first > 0 && first <= UINT32_MAX) {
      split = static_cast<std::uint32_t>(first);
      split_pours(ctx_.app().state).with([&](auto& pours) { pours[order_id] = *split; });
      usecases_logger()->warn(
          "pour of order {} open since before the restart (addr={}): the totaliser stands {} past its arming, the "
          "pump's last pour is {}: the order bills its first pour, {}",
          order_id, addr_, *interval, volume, *split);
    }
  }
  if (!split) return RestoredFigures::AsRead;
  volume = *split;
  amount = amount_at_line_price(order_id, volume);
  return RestoredFigures::Split;
}

UnheardEnds& unheard_ends(host::ManagedState& state) {
  if (auto found = state.try_get<UnheardEnds>()) return *found;
  state.manage(std::make_shared<UnheardEnds>());
  return *state.try_get<UnheardEnds>();
}

LastAnswers& last_answers(host::ManagedState& state) {
  if (auto found = state.try_get<LastAnswers>()) return *found;
  state.manage(std::make_shared<LastAnswers>());
  return *state.try_get<LastAnswers>();
}

// The answering dispenser's nozzles hold a move past the reach to the pump's figures of its last
// pour (NozzleState::move_held_after_gap): this process's first answer from it.
void FuelingAnswerRun::hold_moves_after_gap() {
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& n : d().nozzles) {
      if (n.id) nozzles[*n.id].move_held_after_gap = true;
    }
  });
}

// The first answer after the line was silent a while: longer than the dispenser's regular cycle
// by a lost answer's wait (unheard_between), however short, or after answers the port found left
// unread on the line (a late answer cleared before the next request, or come behind the one read:
// AnswerTimes::unread), at any pace, unless the line leaves bytes unread behind most answers
// (kUnreadSilenceMoves). No reading of the dispenser's nozzles
// kept from before is current any more: the pump may have poured unheard in the silence (a pour
// keyed at the pump takes less than a second), so the next sale is armed at a reading taken since
// (see current_volume_total), and each idle nozzle is read again at once. And after a silence of
// kUnheardGap, while the station held a pour of this run as running on the answering nozzle, the
// pour may have ended unheard and the pump poured again, so its figures wait for the totaliser
// (see UnheardEnd).
bool FuelingAnswerRun::note_answer_gap() {
  const auto at = answered_monotonic();
  bool unread = false;
  const auto last = last_answers(ctx_.app().state).with([&](auto& answers) {
    auto& slot = answers[side_];
    const auto before = slot;
    unread = unread_silence(slot, response_.unread);
    if (at > slot.at) {
      if (slot.at != types::MonotonicTime{}) {
        // The regular cycle follows the gaps a quarter of the way, each held to twice the cycle.
        const auto gap = at - slot.at;
        if (slot.cycle == std::chrono::nanoseconds::zero()) {
          slot.cycle = std::min<std::chrono::nanoseconds>(gap, kUnheardGap);
        } else {
          slot.cycle += (std::min<std::chrono::nanoseconds>(gap, 2 * slot.cycle) - slot.cycle) / 4;
        }
      }
      slot.at = at;
    }
    return before;
  });
  // A pump whose figures of its last pour are not read idle (Sanki, BlueSky, Korvane) holds a move
  // past the reach believed after the core's start or a silence of kUnheardGap (as a doubt is no
  // longer heard through) to the figures the unbilled check reads (NozzleState::move_held_after_gap).
  const bool hold_after_gap = entry_ && d().port && !last_pour_figures_idle();
  if (last.at == types::MonotonicTime{}) {
    if (last_pour_figures_idle()) take_up_last_pour_figures();
    if (hold_after_gap) hold_moves_after_gap();
    return false;
  }
  if (!unheard_between(last, at) && !unread) return false;
  const bool long_gap = at - last.at >= kUnheardGap;
  // A pump that gives the figures of its last pour on an idle nozzle has them read before a
  // reading is current again: a pour keyed in the silence shows there (check_last_pour_figures).
  // A check under way is not begun again: the figures it waits for, given after this silence as
  // well, prove it too, and a pump that gives none is not asked anew at each late answer.
  const bool check_figures = last_pour_figures_idle();
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& n : d().nozzles) {
      if (!n.id) continue;
      auto& state = nozzles[*n.id];
      state.total_current = false;
      state.billed_check_due = false;
      state.statuses_since_total_asked = kNozzleAnswerStatuses;
      state.idle_status_due = true;
      state.idle_status_since = at;
      // The first answers after it may be the count from before the silence (note_standing_answer).
      state.count_to_stand = true;
      state.standing_total.reset();
      if (long_gap) {
        if (state.doubted_total) state.doubted_total->heard = false;
        if (state.superseded_doubt) state.superseded_doubt->heard = false;
        state.gap_vouched = false;
      }
      if (hold_after_gap && long_gap) state.move_held_after_gap = true;
      if (check_figures && (!state.pour_check_due || state.pour_check_for_sale)) {
        state.pour_check_due = true;
        state.pour_check_for_sale = false;
        state.pour_check_asks = 0;
      }
    }
  });
  if (!long_gap) return true;
  const auto& stored = d().fueling_state;
  if (!stored.start && !stored.pause && !d().settling) return true;
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle || !nozzle->id) return true;
  const std::string order_id = *nozzle->fueling_order_id;
  const std::string nozzle_id = *nozzle->id;
  if (pour_closed(order_id) ||
      restored_pours(ctx_.app().state).with([&](const auto& p) { return p.contains(order_id); }))
    return true;
  const auto armed_total = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == order_id
               ? it->second.armed->armed_total
               : std::nullopt;
  });
  if (!armed_total) return true;
  unheard_ends(ctx_.app().state).with([&](auto& ends) { ends[order_id] = UnheardEnd{*armed_total, std::nullopt, 0}; });
  usecases_logger()->warn(
      "line of order {} was silent while its pour ran (addr={}): its figures wait for the totaliser, held against "
      "its arming at {}",
      order_id, addr_, *armed_total);
  return true;
}

// A status the pump gave after the line's last silence: one that shows the answering nozzle (else
// every nozzle of the side) neither delivering nor paused ends the wait for it (see
// NozzleState::idle_status_due). A status given before the silence ended proves nothing of it. On
// a Sanki side the status names the nozzle in hand, the others hung up: idle, it is every
// nozzle's.
void FuelingAnswerRun::note_status_after_gap(const records::DispenserFuelingState& s) {
  if (s.start || s.pause) return;
  const auto at = answered_monotonic();
  const bool whole_side = serves_one_sale_per_side(d());
  std::vector<std::string> ids;
  for (const auto& n : d().nozzles) {
    if (n.id && (!nozzle_ || n.id == nozzle_ || whole_side)) ids.push_back(*n.id);
  }
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& id : ids) {
      const auto it = nozzles.find(id);
      if (it != nozzles.end() && it->second.idle_status_due && at >= it->second.idle_status_since)
        it->second.idle_status_due = false;
    }
  });
}

// The answering nozzle has had no status since the line's last silence that shows it idle.
bool FuelingAnswerRun::idle_status_due() {
  if (!nozzle_) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it != nozzles.end() && it->second.idle_status_due;
  });
}

// A totaliser read on the nozzle of an order whose pour's end may have gone unheard, the pump
// not delivering: where its pours since the arming end.
void FuelingAnswerRun::note_unheard_end_total(const std::string& order_id, std::uint64_t total) {
  unheard_ends(ctx_.app().state).with([&](auto& ends) {
    if (const auto it = ends.find(order_id); it != ends.end()) it->second.total_now = total;
  });
}

// The figures of a pour whose end may have gone unheard, once the pump stopped: they wait for a
// totaliser read since (asked for here), then the interval from the arming holds them as a
// restored pour's. True while they wait; a pump that gives no totaliser leaves them as read.
bool FuelingAnswerRun::unheard_end_figures(const std::string& order_id, std::optional<std::uint64_t>& interval,
                                           std::optional<std::uint64_t>& total_now) {
  if (d().fueling_state.start || d().fueling_state.pause) return false;
  bool ask = false;
  bool gave_up = false;
  const bool waits = unheard_ends(ctx_.app().state).with([&](auto& ends) {
    const auto it = ends.find(order_id);
    if (it == ends.end()) return false;
    auto& end = it->second;
    if (end.total_now) {
      if (*end.total_now > end.armed_total) {
        interval = *end.total_now - end.armed_total;
        total_now = end.total_now;
      }
      ends.erase(it);
      return false;
    }
    if (end.asks >= kRecoveryReadStatuses) {
      ends.erase(it);
      gave_up = true;
      return false;
    }
    ask = end.asks++ % kRecoveryTotalSpacing == 0;
    return true;
  });
  if (gave_up) {
    usecases_logger()->warn(
        "totaliser of the nozzle of order {} not read after the silent line (addr={}): its figures "
        "are taken as read",
        order_id, addr_);
  }
  if (ask) {
    if (const auto nozzle_id = nozzle_linked_to(order_id)) send_to(*nozzle_id, {K::ReadTotal});
  }
  return waits;
}

// The read-back of a pour open since before the restart, on each status of its nozzle. A pump
// that delivers carries the pour on. Otherwise figures are read only once they are proven the
// order's (see PourRecovery): first the totaliser, when the order stored one. An order that
// nothing proves poured (its totaliser, then its figures of its last pour) is released (on a pump
// that runs a preset on the lift, only once the pump read after that decision still shows no
// pour); one whose pump holds its accepted preset (a pump with its own transaction) gets the
// start the stopped station never sent. An order whose pour the totaliser proved is never
// released as unpoured: a pump that gives no figures of it (kRecoveryReadStatuses asks) has it
// billed from the totaliser, from the arming to the reading, at most its preset, at its line's
// price (the rest is a pour nobody sold, billed as such), and one that gives neither figures nor a
// totaliser is read back again until it gives one. Once the pump
// is idle and answers, no such pour stays open: a read-back that ends with nothing to bill from
// closes the pour at the figures its line holds. True when the answer's handling ended here.
bool FuelingAnswerRun::recover_restored_pour(const records::DispenserFuelingState& s) {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  // On a side that serves one sale at a time, a status names the nozzle in hand: with another
  // nozzle taken, the side's sale would hear no status of its own until that one is hung up. A
  // status of such a nozzle that shows nothing running, held or wrong there speaks for the side's
  // one open sale, as a status of the side does. While nothing proves that sale poured, its
  // read-back asks its own nozzle's totaliser, and a release needs that totaliser not past the
  // arming. The figures the side gives (its display, its numbered record) are those of the nozzle
  // in hand, never the sale's: a pour proven is billed from its own nozzle's totaliser alone (see
  // PourRecovery::side_total).
  bool for_side_sale = false;
  if (!nozzle && nozzle_ && serves_one_sale_per_side(d()) && !s.start && !s.pause && !s.authorized && !s.is_error) {
    const auto* side_sale = open_fueling_nozzle(d(), std::nullopt);
    for_side_sale = side_sale && restored_pours(ctx_.app().state).with([&](const auto& pours) {
      return pours.contains(*side_sale->fueling_order_id);
    });
    if (for_side_sale) nozzle = side_sale;
  }
  if (!nozzle || !nozzle->id) return false;
  const std::string order_id = *nozzle->fueling_order_id;
  const std::string nozzle_id = *nozzle->id;
  // What the pump gave of the pour while it ran (the figures its line holds): a totaliser that
  // stands short of them has not counted the whole pour yet.
  std::uint64_t line_volume = 0;
  if (for_side_sale) {
    const auto order = find_active_order(ctx_.active_orders(), order_id);
    const auto* line = order ? fueling_line_of(*order) : nullptr;
    if (line && line->fueling_order)
      line_volume = line->fueling_order->volume.to_scaled_u64(2, types::RoundingMode::Floor).value_or(UINT64_MAX);
  }
  const bool own = own_transaction_pump(d());
  if (!own && !default_protocol_pump(d())) return false;
  const bool pours_on_lift = pours_preset_on_lift(d());
  const bool amount_from_record = d().port && d().port->protocol == records::DispenserProtocolType::Azt;
  const bool before_the_start = pour_before_the_start(nozzle_id, order_id);
  // The disarm ends a pour running (a Shelf stop), not only the preset held.
  const bool stop_disarm = d().port && disarm_command(d().port->protocol).kind == K::StopFueling;
  enum class Next : std::uint8_t {
    Nothing,
    Pours,
    CheckIdle,
    Start,
    AskTotal,
    Read,
    Confirm,
    Disarm,
    Figures,
    Release,
    FromTotal,
    BillBefore
  };
  int asked = 0;
  std::optional<std::uint64_t> armed_total;
  std::uint64_t interval = 0;  // the totaliser past the arming, for FromTotal; the reading, for BillBefore
  bool unconfirmed = false;    // an inquiry into a preset whose answer never came (begin_preset_inquiry)
  int idle_readings = 0;       // a release on the settled span of a disarm never answered: its own reads
  const auto answered = answered_monotonic();
  const auto decided_at = answer_clock_now();
  const auto next = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end()) return Next::Nothing;
    auto& pour = it->second;
    unconfirmed = pour.preset_unconfirmed;
    // A pump that pours a sale only on the station's start, none gone out for the order: the pour
    // it shows is none of the order's (pour_before_the_start), and the inquiry goes on. Once that
    // pour has ended, the totaliser past the arming bills it on its own (Next::BillBefore). So too
    // for a pour open across a restart whose start never went out (restored_start_unsent): the
    // read-back goes on, never carried on as the order's pour.
    if ((s.start || s.pause) && unconfirmed && before_the_start) return Next::Nothing;
    if ((s.start || s.pause) && restored_unstarted(pour, !pours_on_lift)) return Next::Nothing;
    if (s.start || s.pause) {
      pours.erase(it);  // the pump still runs this pour: its own answers carry it on
      return unconfirmed ? Next::Pours : Next::Nothing;
    }
    // A lift, whenever the pump showed it, begins the settled span of an unanswered disarm anew
    // (PourRecovery::idle_readings).
    if (pour.preset_unconfirmed && pour.disarm_sent && !s.nozzle_down) pour.idle_readings = 0;
    // Only statuses given after the awaited request went out count towards giving up on it.
    if (answered < pour.asked_at) return Next::Nothing;
    // Readings held for a bill on the side's statuses count only while they go on coming.
    if (!for_side_sale) pour.side_total.reset();
    const Next decided = [&] {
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
        // A preset whose answer never came: the answers read so far may all be to requests sent
        // before the pump took it (a line answering late keeps a queue of them), so the release
        // waits for the pump's own answers (PourRecovery::disarm_sent): its disarm taken (a zero
        // preset accepted), then a totaliser read after it not past the arming. Both go again
        // until they come; a time-out is an unknown outcome, never a release on its own, and the
        // order is kept meanwhile. release_total holds only such a read, after an accepted zero
        // preset (or a stop, which is never refused). A zero preset never answered at all is
        // released only on the settled span of own reads (PourRecovery::idle_readings).
        if (pour.preset_unconfirmed) {
          // A disarm that stops a pour goes only on the pump's own status, asked on a drained line,
          // showing none running (PourRecovery::idle_check_sent): none, or one not its own, waits.
          // A status shown so is this very one (a pour shown returned above). Once it has come,
          // the stop goes at once.
          const auto stop_waits = [&]() -> std::optional<Next> {
            if (!stop_disarm) return std::nullopt;
            if (pour.idle_check_sent && response_.own) {
              pour.idle_check_sent = false;
              pour.idle_check_waits = 0;
              return std::nullopt;
            }
            const int waited = pour.idle_check_waits++;
            if (waited % kReleaseAskSpacing != 0) return Next::Nothing;
            asked = pour.idle_check_sent ? 1 : 0;
            pour.idle_check_sent = true;
            return Next::CheckIdle;
          };
          // A zero preset the pump never answered: released at 0 once its own answers showed the
          // nozzle idle at the arming over the settled span (PourRecovery::idle_readings).
          const bool settled = pour.disarm_sent && !pour.disarm_accepted && !pour.disarm_refused && s.nozzle_down &&
                               pour.idle_readings >= kTotaliserConfirmReadings &&
                               answered - pour.idle_since >= kTotaliserConfirmTime;
          if ((pour.disarm_sent && pour.release_total) || settled) {
            // A totaliser may lag behind the pour it made: its own answers not past the arming
            // are no proof alone. The pump's figures of its last pour are asked for after them
            // (PourRecovery::figures_checked), and a pour they show since the arming is held
            // against the totaliser as for a pour open across a restart (restored_pour_shown).
            if (own && pour.armed_total && !pour.figures_checked) {
              if (pour.figure_asks < kRecoveryReadStatuses) {
                asked = pour.figure_asks++;
                return asked % kRecoveryTotalSpacing == 0 ? Next::Figures : Next::Nothing;
              }
              pour.figures_checked = true;  // a pump that gives none: released as one without them
            }
            if (!pour.release_total) idle_readings = pour.idle_readings;
            pours.erase(it);
            return Next::Release;
          }
          if (!pour.release_statuses) {
            if (const auto waits = stop_waits()) return *waits;
            pour.release_statuses = 0;
            pour.release_total = false;
            pour.disarm_sent = true;
            asked = 0;
            return Next::Disarm;
          }
          if (pour.idle_check_sent) {
            if (const auto waits = stop_waits()) return *waits;
            asked = 1;
            return Next::Disarm;
          }
          asked = ++*pour.release_statuses;
          if (asked % kReleaseAskSpacing != 0) return Next::Nothing;
          if (const auto waits = stop_waits()) return *waits;
          return Next::Disarm;
        }
        if (!pour.release_statuses) {
          pour.release_statuses = 0;
          pour.release_total = false;
          asked = 0;
          return Next::Confirm;
        }
        asked = ++*pour.release_statuses;
        // A pump that gives no totaliser: the statuses that came since are read after the decision.
        // A preset whose answer never came is released on a reading only: its pump may be silent
        // for a while yet, or its answers late.
        if ((pour.release_total && asked >= 2) || (asked >= kRecoveryReadStatuses && !pour.preset_unconfirmed)) {
          pours.erase(it);
          return Next::Release;
        }
        return pour.release_total || asked % kRecoveryTotalSpacing != 0 ? Next::Nothing : Next::Confirm;
      };
      // An order is released as never poured only when nothing the pump reports could be its
      // pour: its totaliser not past the arming (a stale or late answer, or none, is an unknown,
      // never a proof of nothing) and its figures of its last pour showing no pour since the
      // arming (see restored_pour_shown). So those figures are asked for first (every
      // kRecoveryTotalSpacing statuses); figures that show a pour carry the order on, proven. A
      // pump that gives none in kRecoveryReadStatuses statuses is released as one without them,
      // where its totaliser answered; one that answered neither is asked again from the start
      // (PourRecovery::total_answered). An order never armed (no totaliser kept at its arming: its
      // preset was held, never sent) cannot have poured, so the pump's last pour is another's: it
      // is not asked for.
      const auto unpoured = [&] {
        if (pour.figures_checked || pour.preset_unconfirmed || !pour.armed_total) return release();
        if (pour.figure_asks >= kRecoveryReadStatuses) {
          if (!pour.total_answered) {
            pour.figure_asks = 0;
            pour.statuses = 1;
            asked = 1;  // said once, as the read-back began
            return Next::AskTotal;
          }
          pour.figures_checked = true;
          return release();
        }
        asked = pour.figure_asks++;
        return asked % kRecoveryTotalSpacing == 0 ? Next::Figures : Next::Nothing;
      };
      // A pump that pours a sale only on the station's start, which goes once it has acknowledged
      // the preset, cannot have poured for an order whose preset's answer never came, nor for one
      // open across a restart whose start never went out (its figures unread since): its
      // totaliser past the arming is a pour before the order's, billed on its own, and the order is
      // armed again past it (bill_move_before_the_start); the inquiry goes on from there.
      if ((pour.preset_unconfirmed || pour.start_unsent) && !pours_on_lift && !pour.proven && pour.armed_total &&
          pour.total_now && *pour.total_now > *pour.armed_total) {
        interval = *pour.total_now;
        armed_total = pour.armed_total;
        pour.total_now.reset();
        return Next::BillBefore;
      }
      if (!pour.proven && pour.armed_total && pour.total_now && *pour.total_now > *pour.armed_total) pour.proven = true;
      // Figures of a pour that the totaliser at the arming denies (PourRecovery::figures_doubted):
      // neither is believed alone, as a single low reading is not. A pump that gives no totaliser
      // leaves the figures standing; one whose reading denied them is asked until one decides (a
      // line whose answers come late past their window gives the totaliser seldom, never none).
      if (pour.figures_doubted && !pour.proven) {
        if (pour.total_now) {
          pour.doubt_denied = true;
          ++pour.doubt_readings;
          pour.doubt_waits = 0;
          if (pour.doubt_readings >= kTotaliserConfirmReadings &&
              decided_at - pour.doubt_since >= kTotaliserConfirmTime) {
            pour.figures_doubted = false;
            pour.figures_checked = true;
            return unpoured();
          }
          pour.total_now.reset();
          asked = 1;
          return Next::AskTotal;
        }
        if (++pour.doubt_waits <= kRecoveryReadStatuses || pour.doubt_denied) {
          asked = 1;
          return pour.doubt_waits % kRecoveryTotalSpacing == 0 ? Next::AskTotal : Next::Nothing;
        }
        pour.figures_doubted = false;
        pour.proven = true;
      }
      // A pour proven, heard of only on the statuses of another nozzle of its side (that nozzle in
      // hand, so the sale's is hung up and its pour over): billed from its own nozzle's totaliser,
      // from the arming to a reading that stood on two readings in a row taken on such statuses
      // (a pour still counting would move it), at most its preset, the rest a pour nobody sold
      // (see PourRecovery::side_total). Never from the side's figures, which are the nozzle in
      // hand's. A reading short of the figures the line holds, or none, keeps the sale asked.
      if (for_side_sale && pour.proven) {
        if (!pour.armed_total) return Next::Nothing;
        asked = 1;
        if (!pour.total_now) return pour.side_waits++ % kRecoveryTotalSpacing == 0 ? Next::AskTotal : Next::Nothing;
        const auto reading = *std::exchange(pour.total_now, std::nullopt);
        const bool stood = pour.side_total == reading;
        pour.side_total = reading;
        pour.side_waits = 1;
        if (stood && reading > *pour.armed_total && reading - *pour.armed_total >= line_volume) {
          interval = reading - *pour.armed_total;
          pours.erase(it);
          return Next::FromTotal;
        }
        return Next::AskTotal;
      }
      // The totaliser is read before any figures: they are held against it (see restored_figures).
      if (pour.armed_total && !pour.total_now && seen < kRecoveryReadStatuses) {
        asked = seen;
        return seen % kRecoveryTotalSpacing == 0 ? Next::AskTotal : Next::Nothing;
      }
      if (pour.proven) {
        asked = pour.reads++;
        if (asked < kRecoveryReadStatuses) return Next::Read;
        // The pump gives no figures.
        if (pour.armed_total && pour.total_now && *pour.total_now > *pour.armed_total) {
          interval = *pour.total_now - *pour.armed_total;
          pours.erase(it);
          return Next::FromTotal;
        }
        if (pour.preset_unconfirmed) return Next::Read;
        // Nor a totaliser: the read-back begins again (the totaliser, then the figures), for the
        // pump proved a pour and one of them bills it; the order is never let go meanwhile.
        if (pour.armed_total && !pour.total_now) {
          pour.reads = 0;
          pour.statuses = 1;
          asked = 1;  // said once, as the read-back began
          return Next::AskTotal;
        }
        return release();
      }
      if (pour.armed_total && !pour.total_now) {
        asked = seen;
        if (seen < kRecoveryReadStatuses || pour.preset_unconfirmed || pour.total_doubted)
          return seen % kRecoveryTotalSpacing == 0 ? Next::AskTotal : Next::Nothing;
        return unpoured();  // no totaliser from the pump: nothing proves a pour
      }
      // Nothing poured since the order was armed, or its preset never reached the pump.
      if (own && s.authorized && pour.armed_total.has_value()) {
        armed_total = pour.armed_total;
        pours.erase(it);
        return Next::Start;
      }
      return unpoured();
    }();
    // A request went out: what the pump says before its answer is older than it.
    if (decided == Next::AskTotal || decided == Next::Read || decided == Next::Confirm || decided == Next::Figures ||
        decided == Next::Disarm || decided == Next::CheckIdle)
      pour.asked_at = decided_at;
    return decided;
  });
  const std::string_view about = unconfirmed ? "whose preset's answer never came" : "open since before the restart";
  switch (next) {
    case Next::Nothing:
      return false;
    case Next::Pours:
      usecases_logger()->info("pump took the preset of order {} late (addr={}): it pours for the order", order_id,
                              addr_);
      return false;
    case Next::Confirm:
      if (asked == 0) {
        usecases_logger()->info(
            "pour of order {} {} (addr={}): nothing shows it poured; reading the pump again before the release",
            order_id, about, addr_);
      }
      send_to(nozzle_id, {K::ReadTotal});
      return false;
    case Next::CheckIdle:
      if (asked == 0) {
        usecases_logger()->info(
            "pour of order {} {} (addr={}): nothing shows it poured; the pump's own status is read on a quiet line "
            "before the stop that disarms it, which would end a pour running",
            order_id, about, addr_);
      }
      send_to(nozzle_id, {K::GetStatus, 0, 0, true});
      return false;
    case Next::Disarm:
      if (asked == 0) {
        usecases_logger()->info(
            "pour of order {} {} (addr={}): nothing shows it poured; its pump is disarmed and its totaliser read "
            "after that on a quiet line, before the release",
            order_id, about, addr_);
      }
      // The disarm and the read after it each go out on a drained line, their own answers
      // deciding (PourRecovery::disarm_sent).
      if (d().port) disarm(nozzle_id, order_id, d().port->protocol, true);
      send_to(nozzle_id, {K::ReadTotal, 0, 0, true});
      return false;
    case Next::Figures:
      if (asked == 0) {
        usecases_logger()->info(
            "pour of order {} {} (addr={}): nothing shows it poured; reading the pump's figures of its last pour "
            "before the release",
            order_id, about, addr_);
      }
      // A record, or the display (the pumps without one), as for a finished pour nobody billed.
      send_to(nozzle_id, {own ? K::ReadTransaction : K::ReadFueling});
      return false;
    case Next::AskTotal:
      if (asked == 0) {
        usecases_logger()->warn("pour of order {} {} (addr={}): reading the pump's totaliser", order_id, about, addr_);
      }
      send_to(nozzle_id, {K::ReadTotal});
      return false;
    case Next::Read:
      if (pour_closed(order_id)) {
        // Its record came and closed it: nothing more to read back.
        restored_pours(ctx_.app().state).with([&](auto& pours) { pours.erase(order_id); });
        return false;
      }
      // Proven on a status of the nozzle in hand: the side's figures now are that nozzle's.
      if (for_side_sale) return false;
      if (asked == 0) {
        usecases_logger()->warn("pour of order {} {} (addr={}): reading the pump's figures", order_id, about, addr_);
      }
      // An Azt pump's readings carry no amount of their own: its record of the pour, asked for
      // first, has the amount it charged (an amount preset's, which the customer was shown). A
      // record lost on the line is asked for again (nothing else asks for it: the pour ended while
      // no port watched); only a pump that gives none after kRecordAsks asks is read for its
      // figures, billed at the line's price.
      if (asked < kRecordAsks && amount_from_record) {
        send(K::ReadTransaction);
        return false;
      }
      if (asked == kRecordAsks && amount_from_record) {
        usecases_logger()->warn(
            "pour of order {} {} (addr={}): the pump gave no record of it; its figures are read and billed at the "
            "line's price",
            order_id, about, addr_);
      }
      send(K::ReadFueling);
      return false;
    case Next::Start: {
      const auto order = find_active_order(ctx_.active_orders(), order_id);
      if (!order || !fueling_not_started(*order)) return false;
      if (unconfirmed) {
        usecases_logger()->warn(
            "pump holds the preset of order {}, its answer lost past the link's window (addr={}): sending start",
            order_id, addr_);
      } else {
        usecases_logger()->warn("pump holds the preset of order {} from before the restart (addr={}): sending start",
                                order_id, addr_);
      }
      // Armed again on the nozzle with its preset acknowledged: a start lost on the line goes
      // again while the pump shows the preset held (watch_armed_order).
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[nozzle_id];
        if (state.armed && state.armed->order_id == order_id) {
          state.armed->note_start_handed(answer_clock_now());
          return;
        }
        ArmedOrder armed;
        armed.order_id = order_id;
        armed.preset_acknowledged = true;
        armed.note_start_handed(answer_clock_now());
        armed.armed_total = armed_total;
        armed.waiting_since = decided_at;
        state.armed = std::move(armed);
      });
      keep_start_sent(ctx_, order_id);
      send(K::StartFueling);
      return false;
    }
    case Next::BillBefore:
      if (bill_move_before_the_start(nozzle_id, order_id, interval, armed_total)) {
        restored_pours(ctx_.app().state).with([&](auto& pours) {
          if (const auto it = pours.find(order_id); it != pours.end()) it->second.armed_total = interval;
        });
      }
      return true;
    case Next::FromTotal: {
      const auto order = find_active_order(ctx_.active_orders(), order_id);
      const auto* line = order ? fueling_line_of(*order) : nullptr;
      std::uint64_t volume = interval;
      if (const auto bound = line && line->fueling_order ? preset_bound(*line->fueling_order) : std::nullopt)
        volume = std::min(volume, *bound);
      if (volume > UINT32_MAX) return false;
      const auto poured = static_cast<std::uint32_t>(volume);
      usecases_logger()->warn(
          "pour of order {} {} (addr={}): {}; its totaliser stands {} past the arming: the order bills {} at its "
          "line's price",
          order_id, about, addr_,
          for_side_sale ? "another nozzle of its side is in hand, whose figures the side gives"
                        : "the pump gives no figures of it",
          interval, poured);
      note_pour_closed(nozzle_id, order_id);
      const auto amount = amount_at_line_price(order_id, poured);
      release();
      close_pour(order_id, poured, amount, "the totaliser past its arming");
      return true;
    }
    case Next::Release:
      break;
  }
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  if (!order) return false;
  if (!order_not_started(*order)) {
    // Once the pump is idle and answers, no pour stays open: one whose pump gives no figures now
    // and whose totaliser shows nothing past the arming closes at the figures the pump gave
    // while it poured (what its line holds); anything it poured past them is on the totaliser,
    // billed once by the nozzle's record as a pour nobody sold.
    const auto* line = fueling_line_of(*order);
    const auto volume = line && line->fueling_order
                            ? line->fueling_order->volume.to_scaled_u64(2, types::RoundingMode::Floor)
                            : std::nullopt;
    const auto amount = line && line->fueling_order
                            ? line->fueling_order->amount.to_scaled_u64(0, types::RoundingMode::HalfAwayFromZero)
                            : std::nullopt;
    if (!volume || !amount || *volume > UINT32_MAX || *amount > UINT32_MAX) return false;
    usecases_logger()->warn(
        "pour of order {} open since before the restart (addr={}): the pump reports no figures of it now; it closes "
        "at the figures it gave while it poured (vol={}, amount={})",
        order_id, addr_, *volume, *amount);
    note_pour_closed(nozzle_id, order_id);
    release();
    close_pour(order_id, static_cast<std::uint32_t>(*volume), static_cast<std::uint32_t>(*amount),
               "the figures it gave while it poured");
    return true;
  }
  if (idle_readings > 0) {
    usecases_logger()->warn(
        "pump never answered the zero preset that takes the preset of order {} off it (addr={}): its own answers "
        "showed the nozzle hung up and its totaliser at the arming on {} reads over {} s since, so the order is "
        "released at 0 with its holds; a pour the pump makes on that preset is billed as one nobody sold",
        order_id, addr_, idle_readings, kTotaliserConfirmTime.count());
  }
  release();
  const bool removed = remove_unstarted_order(order_id);
  if (removed && !unconfirmed) {
    usecases_logger()->warn("order {} released: its pump never poured before the restart (addr={})", order_id, addr_);
  }
  if (unconfirmed) {
    // The pump shows it never took the preset: the refusal is confirmed.
    if (removed && idle_readings == 0)
      usecases_logger()->info("refused preset confirmed by the pump's totaliser: order {} removed (addr={})", order_id,
                              addr_);
    emit_fueling_event(ctx_,
                       records::hub::FuelingStartRefused{nozzle_id, removed ? std::optional(order_id) : std::nullopt});
  }
  return true;
}

// A totaliser reading the record does not believe, on the nozzle of a pour open across a
// restart whose read-back still waits for one: a pump that answers with readings does not count
// as giving none, so the read-back of a pour nothing else proves goes on asking while they are
// doubted (a lie corrected, or a new count confirmed, ends it), and is never released meanwhile;
// one its line's figures prove is read (restored_figures) once the read-back has waited for the
// totaliser as long as for a pump that gives none.
void FuelingAnswerRun::note_restored_total_doubted() {
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle) return;
  const std::string order_id = *nozzle->fueling_order_id;
  restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end() || it->second.total_now) return;
    it->second.total_doubted = true;
  });
}

// The pump's figures of its last pour (its record, or its display) reaching a pour open across a
// restart that nothing has proven poured. An order is released as never poured only when nothing
// the pump reports could be its pour: figures of no pour, or those of the last pour billed on
// the nozzle (volume, and amount to the unit either way, when the figures carry one), show none;
// any others are a pour nobody billed, poured since the order was armed on the nozzle it holds:
// the order's own. It is billed to the sale that armed it (the read-back carries the order on as
// proven, and such figures close it), never recovered as a pour nobody sold. None when the order
// is not such a pour (none, proven, or an inquiry into a preset); else whether the figures show
// its pour. A pump that pours a sale only on the till's start, none of which went out for the
// order, cannot have poured for it: whatever its figures show was poured before the order's
// preset (a pour keyed at the pump, the order armed at a count from before it), never the order's.
std::optional<bool> FuelingAnswerRun::restored_pour_shown(const std::string& order_id, std::uint32_t volume,
                                                          std::uint32_t amount) {
  enum class Wait : std::uint8_t { No, Yes, Doubted, Unstarted };
  const bool pours_on_start = !pours_preset_on_lift(d());
  bool inquiry = false;
  const auto waits = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end() || it->second.proven) return Wait::No;
    inquiry = it->second.preset_unconfirmed;
    // An inquiry into a preset holds the figures against its arming only once the pump's own
    // answers showed its disarm taken and its totaliser not past the arming: before that, the
    // pump may still pour on the preset.
    if (it->second.preset_unconfirmed && !(it->second.disarm_sent && it->second.release_total) &&
        it->second.idle_readings < kTotaliserConfirmReadings)
      return Wait::No;
    if (restored_unstarted(it->second, pours_on_start)) {
      it->second.figures_checked = true;
      return Wait::Unstarted;
    }
    return it->second.figures_doubted ? Wait::Doubted : Wait::Yes;
  });
  if (waits == Wait::No) return std::nullopt;
  if (waits == Wait::Doubted) return false;  // the totaliser decides them (recover_restored_pour)
  if (waits == Wait::Unstarted) {
    if (volume != 0 || amount != 0) {
      usecases_logger()->warn(
          "pour of order {} open since before the restart (addr={}): its pump pours a sale only on the till's start "
          "and none went out for it, so the pump's last pour (vol={}, amount={}) is not its own",
          order_id, addr_, volume, amount);
    }
    return false;
  }
  const auto order = find_active_order(ctx_.active_orders(), order_id);
  const auto* line = order ? fueling_line_of(*order) : nullptr;
  const auto nozzle_id = nozzle_linked_to(order_id);
  if (!line || !line->fueling_order || !line->fueling_order->id || !nozzle_id) return std::nullopt;
  const std::string fueling_order_id = *line->fueling_order->id;
  bool poured = volume != 0;
  if (poured) {
    const auto billed = [&]() -> types::Result<std::optional<repositories::BilledPourFigures>> {
      auto lease = DORVANT_TRY(ctx_.store().acquire());
      return repositories::find_nozzle_last_billed_pour(database::Conn(lease.db()), *nozzle_id, fueling_order_id);
    }();
    if (!billed) {
      usecases_logger()->warn(
          "last pour billed on nozzle {} not read (addr={}): {}; the pump's figures of its last pour wait for the "
          "next reading",
          *nozzle_id, addr_, types::fmt_app_error(billed.error()));
      return false;
    }
    const auto hundredths = std::uint64_t{amount} * 100;
    poured = !*billed || (*billed)->volume != volume ||
             (amount != 0 && (hundredths > (*billed)->amount ? hundredths - (*billed)->amount
                                                             : (*billed)->amount - hundredths) >= 100);
  }
  // The figures of the last pour billed there may be a preset's whose answer never came, poured
  // again (the same volume sold twice): an inquiry holds them against the totaliser as well.
  const bool as_billed_again = inquiry && !poured && volume != 0;
  // Figures come in before the totaliser is read back: they are not the last pour billed, but
  // that pour may be billed with others (several pours nobody sold, billed as one), the figures
  // those of the last of them. Nothing shows them past the arming until the totaliser does.
  bool total_unread = false;
  const bool doubted = restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end()) return false;
    auto& pour = it->second;
    if (!poured && !as_billed_again) {
      pour.figures_checked = true;
      return false;
    }
    total_unread = poured && !pour.total_now;
    if (pour.armed_total && (total_unread || (pour.total_now && *pour.total_now <= *pour.armed_total))) {
      pour.figures_doubted = true;
      pour.doubt_denied = !total_unread;
      pour.doubt_since = answer_clock_now();
      pour.doubt_readings = 0;
      pour.doubt_waits = 0;
      pour.total_now.reset();
      return true;
    }
    if (poured) {
      pour.proven = true;
    } else {
      pour.figures_checked = true;
    }
    return false;
  });
  if (doubted) {
    usecases_logger()->warn(
        "pour of order {} {} (addr={}): the pump's last pour (vol={}, amount={}) {}, but its totaliser {}: the "
        "totaliser is read again until it moves or stands there {} s",
        order_id, inquiry ? "whose preset's answer never came" : "open since before the restart", addr_, volume, amount,
        as_billed_again ? "has the figures of the last one billed on its nozzle" : "is no pour billed on its nozzle",
        total_unread ? "is not read back yet" : "stands at the arming", kTotaliserConfirmTime.count());
    return false;
  }
  if (poured) {
    usecases_logger()->warn(
        "pour of order {} open since before the restart (addr={}): the pump's last pour (vol={}, amount={}) is no "
        "pour billed on its nozzle: the order's own pour, billed to it",
        order_id, addr_, volume, amount);
  } else {
    usecases_logger()->info(
        "pour of order {} open since before the restart (addr={}): the pump's last pour (vol={}, amount={}) is the "
        "last one billed on its nozzle, or none: no pour since its arming",
        order_id, addr_, volume, amount);
  }
  return poured;
}

// A pour open across a restart that nothing has proven poured and whose start never went out (by
// the station file's record of the starts kept before their bytes go, PourRecovery::start_unsent),
// on a pump that pours a sale only on the station's start; or one with no arming kept, whose
// preset never went (PourRecovery::unarmed), on every pump, Shelf and Genuine (which pour a preset
// they hold on the lift) as well. The pump cannot have poured for it, nor can it while no start
// (or no preset) goes: a delivery it shows is a pour keyed at the pump (the core killed with the
// order armed or its preset held for the count, the pour keyed meanwhile), never the order's. An
// order armed on Shelf or Genuine is none of these: its preset may have gone and been poured on
// the lift with no start, so it stays the owner of the pour it shows. The rule: such an
// order is billed no pour the pump shows; its running figures and its record are dropped
// (restored_pour_shown), the pour is not taken as shown for it (note_delivery), and once the pour
// has ended the totaliser past the arming bills it as a pour nobody sold, at the price the pump
// held, the order armed again past it (Next::BillBefore), then released or started as the
// read-back decides; one with no arming is let go of unpoured, the pour billed on its own past
// the nozzle's billed reading as one nobody sold.
bool FuelingAnswerRun::restored_start_unsent(const std::string& order_id) {
  if (!entry_ || !d().port) return false;
  const bool pours_on_start = !pours_preset_on_lift(d());
  return restored_pours(ctx_.app().state).with([&](const auto& pours) {
    const auto it = pours.find(order_id);
    return it != pours.end() && restored_unstarted(it->second, pours_on_start);
  });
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
      auto armed = [&]() -> types::Result<std::pair<std::optional<std::uint64_t>, bool>> {
        auto lease = DORVANT_TRY(store->acquire());
        const database::Conn conn(lease.db());
        const auto total = DORVANT_TRY(repositories::find_fueling_arming(conn, *pour.id));
        // A preset goes only once its arming is kept, and a start only once its preset is
        // acknowledged: an order with no arming (its preset held for the count as the core
        // stopped) had no start go out either, as one whose start the file does not keep. The
        // rule for both: an order open across a restart with no start in the file owns no pour
        // the pump shows, whether or not an arming was kept (restored_start_unsent). One with no
        // arming had no preset go either, so it owns none on a pump that pours a preset on the
        // lift as well (PourRecovery::unarmed); one armed there may have had its preset poured so.
        const bool started = total && DORVANT_TRY(repositories::fueling_start_sent(conn, *pour.id));
        return std::pair{total, started};
      }();
      if (armed) {
        recovery.armed_total = armed->first;
        recovery.start_unsent = !recovery.proven && !armed->second;
        recovery.unarmed = !armed->first.has_value();
      } else {
        usecases_logger()->warn("totaliser of order {} at arming not read: {}", *order.id,
                                types::fmt_app_error(armed.error()));
      }
    }
    restored_pours(app.state).with([&](auto& pours) { pours.emplace(*order.id, recovery); });
  }
}

void note_presets_left(host::AppHandle& app) {
  const auto store = app.state.try_get<database::DataStore>();
  const auto dispensers = app.state.try_get<station::DispenserMap>();
  if (!store || !dispensers) return;
  std::vector<std::string> unlinked;
  for (const auto& dispenser : dispensers->values()) {
    for (const auto& n : dispenser.nozzles) {
      if (n.id && !n.fueling_order_id) unlinked.push_back(*n.id);
    }
  }
  if (unlinked.empty()) return;
  auto lease = store->acquire();
  if (!lease) {
    usecases_logger()->warn("presets left on the pumps not read: {}", types::fmt_app_error(lease.error()));
    return;
  }
  for (const auto& nozzle_id : unlinked) {
    const auto gone = repositories::find_unpoured_gone_sale(database::Conn(lease->db()), nozzle_id);
    if (!gone) {
      usecases_logger()->warn("last sale of nozzle {} not read: {}", nozzle_id, types::fmt_app_error(gone.error()));
      continue;
    }
    if (!*gone) continue;
    fueling_nozzles(app.state).with([&](auto& nozzles) { nozzles[nozzle_id].left_preset_order = **gone; });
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

}  // namespace dorvant::usecases
