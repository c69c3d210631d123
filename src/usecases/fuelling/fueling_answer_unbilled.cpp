// The answer path and a finished pour nobody billed: on a nozzle where no order's pour runs (none
// on it, or its order's pour closed while the sale waits for its payment), the pump's totaliser
// against the billed reading shows what no order explains, and the pump's figures of its last
// pour decide how it is billed: from those figures when they are the whole difference, else the
// difference at the nozzle's price.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include <SQLiteCpp/Database.h>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/fuelling/recovered_pour_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "repositories/orders/order_repository.hpp"
#include "station/liveness.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

namespace hub = records::hub;
using records::OrderEntity;

// The pump's amount of a pour of `volume` hundredths of a litre is that volume at `price` (both
// in hundredths of the money unit): rounded to the money's hundredth, or the volume rounded to its
// hundredth of a litre where the pour was keyed to an amount.
bool poured_at(std::uint32_t volume, std::uint32_t amount, std::uint64_t price) {
  const auto at = static_cast<std::uint64_t>(volume) * price;
  const auto money = static_cast<std::uint64_t>(amount) * 100;
  return (at > money ? at - money : money - at) <= 50 + (price + 1) / 2;
}

// The one sale price of the catalogue's (any in its history) at which a pour of `volume` comes to
// the pump's `amount`; none where none or several do.
std::optional<types::Decimal> catalogue_price_of_figures(const DispenserOrderRequest& request, std::uint32_t volume,
                                                         std::uint32_t amount) {
  if (!request.nozzle.tank || !request.nozzle.tank->product) return std::nullopt;
  std::optional<types::Decimal> found;
  for (const auto& p : request.nozzle.tank->product->prices) {
    if (p.price_type != records::PriceType::Sale || p.deleted_at) continue;
    const auto units = p.value.to_scaled_u64(0, types::RoundingMode::HalfEven);
    if (!units || *units == 0 || !poured_at(volume, amount, *units)) continue;
    if (found && *found != p.value) return std::nullopt;
    found = p.value;
  }
  return found;
}

}  // namespace

UnbilledNext unbilled_next(const UnbilledPour& pour) {
  if (!pour.total) return UnbilledNext::AskTotal;
  if (pour.new_series) {
    if (!pour.volume) return pour.figure_asks >= kRecordAsks ? UnbilledNext::Nothing : UnbilledNext::AskFigures;
    if (*pour.volume != 0 && *pour.total == *pour.volume) return UnbilledNext::Adopt;
    return pour.figures_after_total ? UnbilledNext::Nothing : UnbilledNext::AskFigures;
  }
  // A pump that never gives the figures of its last pour: its totaliser alone tells.
  if (!pour.volume) return pour.figure_asks >= kRecordAsks ? UnbilledNext::Recover : UnbilledNext::AskFigures;
  if (*pour.volume != 0 && *pour.total - pour.billed == *pour.volume) return UnbilledNext::Adopt;
  return pour.figures_after_total ? UnbilledNext::Recover : UnbilledNext::AskFigures;
}

// The answering nozzle, when no order's pour runs there (a copy): it has no order, or its order's
// pour is closed and the sale waits for its payment. The closed sale is one of the billed pours
// (its arming and its figures), so a pour begun and ended there between two polls is what the
// totaliser stands past them, never the sale's litres again.
std::optional<records::NozzleEntity> FuelingAnswerRun::unbilled_answering_nozzle() {
  if (!nozzle_ || !entry_) return std::nullopt;
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_; });
  if (n == d().nozzles.end() || !n->id) return std::nullopt;
  if (n->fueling_order_id) {
    const auto& order_id = *n->fueling_order_id;
    if (!pour_closed(order_id)) return std::nullopt;
    if (restored_pours(ctx_.app().state).with([&](const auto& p) { return p.contains(order_id); })) return std::nullopt;
  }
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

// The pump's figures of its last pour (a record, or the display), on a nozzle where no order's
// pour runs.
// Until a totaliser read since tells, the reading kept for arming is not current.
void FuelingAnswerRun::on_unbilled_figures(std::uint32_t volume, std::uint32_t amount,
                                           std::optional<std::uint8_t> record) {
  const auto nozzle = unbilled_answering_nozzle();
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
    unbilled.idle_after_figures = false;
    unbilled.quiet_after_figures = false;
    unbilled.begun_below_awaits = false;
    unbilled.begun_below_at.reset();
    unbilled.begun_below_total_asked = false;
    unbilled.begun_below_stood = false;
    unbilled.side_record_elsewhere_at.reset();
    next = unbilled_next(unbilled);
    if (next == UnbilledNext::AskTotal) {
      state.total_current = false;
      state.statuses_since_total_asked = 0;
    }
    pour = unbilled;
  });
  settle_unbilled(*nozzle, pour, next);
}

// A totaliser read while no order's pour runs on the nozzle and the pump is idle. A reading already found
// all billed ends here; another one is compared with the billed reading of the stored orders.
void FuelingAnswerRun::on_unbilled_total(std::uint64_t total) {
  const auto nozzle = unbilled_answering_nozzle();
  if (!nozzle) return;
  const std::string nozzle_id = *nozzle->id;
  if (stale_after_unsold_pour(nozzle_id, total, true)) return;
  // A price written there is out, what the pump did with it not yet known: pours past the billed
  // reading wait for the pump's answer, which tells the price they were poured at (PriceWrite).
  const bool billed_reading = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.billed_total == total;
  });
  // Where the pump's record of the pour tells the price it poured at (pour_records_tell_price), the
  // pour goes on to its figures, which settle the write before it is billed.
  if (!billed_reading && !pour_records_tell_price(protocol_) &&
      pour_waits_for_price(nozzle_id, "found past the billed reading"))
    return;
  // A nozzle moved to another tank since its record's newest reading has the first reading the
  // pump gave after the move kept all the same: the new tank's pours begin at it. One the pump gave
  // before the move is not kept (it would stand for the new tank): the next poll reads it again.
  std::optional<types::MonotonicTime> tank_moved_at;
  bool undecided = false;  // believed only across the wrap, the figures still to decide it
  const bool known = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    undecided = state.move_held_across_wrap && state.move_held_to_figures == total;
    if (state.tank_moved_at) {
      if (answered_monotonic() <= *state.tank_moved_at) {
        state.total_current = false;
        state.statuses_since_total_asked = kNozzleAnswerStatuses;
        return true;
      }
      tank_moved_at = std::exchange(state.tank_moved_at, std::nullopt);
    }
    if (state.billed_total != total || tank_moved_at) return false;
    note_reading_billed(state, total);
    return true;
  });
  if (known) return;
  release();
  // The reading goes into the nozzle's record first: one below what its series reached begins a
  // new series, and nothing is billed against the old one. Not one believed only across the wrap
  // that the pump's figures of its last pour have not decided yet (NozzleState::
  // move_held_across_wrap): a zero answer after the counter was set just below its wrap reads so,
  // and kept, it would be the count the readings after a restart are measured from. The record
  // stays at the reading last vouched for; what the figures decide keeps it (a pour billed from the
  // billed reading reaches it, a move that was none begins a series there: begin_series_at). The
  // first reading after a move to another tank is kept all the same.
  const auto reading = [&]() -> Result<repositories::TotaliserReading> {
    if (undecided && !tank_moved_at) return repositories::TotaliserReading{};
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::record_totaliser_reading(database::Conn(lease.db()), nozzle_id, total, "idle", now());
  }();
  if (!reading) {
    usecases_logger()->warn("totaliser reading of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(reading.error()));
    if (tank_moved_at) {
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& moved_at = nozzles[nozzle_id].tank_moved_at;
        if (!moved_at) moved_at = tank_moved_at;
      });
    }
    return;
  }
  if (reading->kept) kill_point("totaliser reading kept");
  if (undecided) kill_point("totaliser reading held across the wrap");
  // Confirmed by the readings that agreed with it, the series began at the first of them. Read at
  // that first one, what the pump poured since its counter began again is settled as a new
  // series' first pour (its figures the whole reading). Read past it, the pump poured after the
  // first of them was read (a pour keyed while the readings were doubted, the line silent): the
  // series' first reading is its billed reading, and the pour is billed against it as any.
  if (series_first_ && !reading->new_series && total == *series_first_) return settle_new_series(*nozzle, total);
  if (reading->new_series) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, below the {} its record reached (addr={}): a new series of readings "
        "begins there, and no pour is billed against the old one",
        nozzle_id, total, reading->reach.value_or(0), addr_);
    return settle_new_series(*nozzle, total);
  }
  const auto billed = read_or_warn("billed totaliser", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_total(conn, nozzle_id);
  });
  if (!billed) return;
  if (!*billed && keep_first_reading(nozzle_id, total)) return;
  UnbilledPour pour;
  auto next = UnbilledNext::Nothing;
  bool unproven = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (state.unbilled && state.unbilled->new_series && state.unbilled->total == total) {
      // Still deciding what began the new series.
      state.unbilled->figures_after_total = state.unbilled->volume.has_value();
      next = unbilled_next(*state.unbilled);
      pour = *state.unbilled;
      return;
    }
    if (!*billed || total <= **billed) {
      unproven = !*billed && state.unbilled && state.unbilled->volume;
      note_reading_billed(state, total);
      return;
    }
    // Past the count a new series began at while what began it was still undecided (its figures
    // not read yet; a silence, say): the figures the pump gives now are those of a pour since,
    // the move past that count, never the series' first pour. That one is counted before this
    // till's record, and the move is a pour as any since the billed reading.
    if (state.unbilled && state.unbilled->new_series) state.unbilled.reset();
    if (!state.unbilled) state.unbilled = UnbilledPour{};
    // The reading asked for figures that show a pour begun below the billed reading: standing where
    // they were held against, it lets them be believed; moved on, they were a running pour's, and
    // the pump's figures are read again after it (begun_below_awaits_idle).
    if (auto& u = *state.unbilled;
        u.begun_below_at && u.begun_below_total_asked && answered_monotonic() >= u.begun_below_asked_at) {
      u.begun_below_total_asked = false;
      if (*u.begun_below_at == total) {
        u.begun_below_stood = true;
      } else {
        u.begun_below_at.reset();
        u.figures_after_total = false;
      }
    }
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

// A reading short of the pour the pump showed on the nozzle with nobody's sale on it, since its
// billed reading (NozzleState::unsold_poured): the pump's answer lags or is false, and it changes
// nothing; the totaliser is asked again soon. True when the reading is that. Where no sale waits
// for the reading (`may_stand`), a reading past the billed one that the pump answers again for
// kTotaliserConfirmReadings answers over kTotaliserConfirmTime is no stale answer but the count:
// the counter went back before that pour (reset while the core was up, its drop doubted), and the
// reading goes on to be held against the billed pours and the pump's figures of its last pour
// (see pour_begun_below_billed).
bool FuelingAnswerRun::stale_after_unsold_pour(const std::string& nozzle_id, std::uint64_t total, bool may_stand) {
  std::uint64_t billed = 0;
  std::uint32_t poured = 0;
  bool stood = false;
  const bool stale = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (!reading_short_of_unsold_pour(state, total)) {
      state.short_total.reset();
      return false;
    }
    billed = *state.billed_total;
    poured = state.unsold_poured;
    if (may_stand && total > billed) {
      if (state.short_total.stands(total)) {
        state.unsold_delivery_shown = false;
        state.unsold_poured = 0;
        stood = true;
        return false;
      }
    } else {
      state.short_total.reset();
    }
    hold_reading_undecided(state);
    state.billed_check_due = false;
    return true;
  });
  if (stale) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, though the pump showed a pour of {} there with no sale on it since its "
        "billed reading {} (addr={}): the reading is stale, nothing is billed or armed at it",
        nozzle_id, total, poured, billed, addr_);
  }
  if (stood) {
    usecases_logger()->warn(
        "totaliser of nozzle {} stands at {}, past its billed reading {} yet short of the pour of {} the pump showed "
        "there since (addr={}): no stale answer stands so long; the count went back before that pour, and the reading "
        "is held against the billed pours",
        nozzle_id, total, billed, poured, addr_);
  }
  return stale;
}

// The first reading of a new series: a pump whose counter began again at 0 and poured since
// shows that pour's figures as the whole reading, and that pour is billed from them; otherwise
// the reading is where the series' billed pours begin.
void FuelingAnswerRun::settle_new_series(const records::NozzleEntity& nozzle, std::uint64_t total) {
  UnbilledPour pour;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle.id];
    state.billed_total.reset();
    state.unbilled = unbilled_keeping_figures(state.unbilled);
    forget_seen_pour_count(state);
    state.unbilled->total = total;
    state.unbilled->billed = 0;
    state.unbilled->new_series = true;
    pour = *state.unbilled;
  });
  settle_unbilled(nozzle, pour, unbilled_next(pour));
}

void FuelingAnswerRun::settle_unbilled(const records::NozzleEntity& nozzle, const UnbilledPour& pour,
                                       UnbilledNext next) {
  const std::string nozzle_id = *nozzle.id;
  switch (next) {
    case UnbilledNext::Nothing:
      if (pour.new_series && pour.total) {
        fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
          note_reading_billed(nozzles[nozzle_id], *pour.total);
        });
      }
      return;
    case UnbilledNext::AskTotal:
      return send_to(nozzle_id, {K::ReadTotal});
    case UnbilledNext::AskFigures: {
      // A reading the pump gave before the figures were last asked for is no sign that they went
      // unanswered: that ask stands, neither counted again nor sent again, so a pump whose answers
      // the core takes late is never taken for one that gives no figures (kRecordAsks).
      bool standing = false;
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        if (auto& unbilled = nozzles[nozzle_id].unbilled) {
          standing = unbilled->figure_asks > 0 && answered_monotonic() < unbilled->figures_asked_at;
          if (standing) return;
          unbilled->volume.reset();
          ++unbilled->figure_asks;
          unbilled->figures_asked_at = answer_clock_now();
        }
      });
      if (standing) return;
      // Should the till attach an order before they come, they are a pour's that ended before it.
      previous_pours(ctx_.app().state).with([&](auto& pours) { pours[nozzle_id].next_pour_shown = false; });
      return send_to(nozzle_id, {default_pump_ ? K::ReadFueling : K::ReadTransaction});
    }
    case UnbilledNext::Recover:
      if (const auto own = side_record_stands_for(nozzle_id, pour); own && moved_without_a_pour(nozzle_id, *own)) {
        usecases_logger()->warn(
            "the pump's figures of nozzle {}'s last pour never came: the side answered with another nozzle's record "
            "while none was in hand, so no pour of it is open there, and its own last record (vol={}) shows no pour "
            "since the newest billed one (addr={})",
            nozzle_id, own->volume.value_or(0), addr_);
        return begin_series_at(nozzle_id, *pour.total);
      }
      if (moved_without_a_pour(nozzle_id, pour)) {
        if (empty_figures_await_idle(nozzle_id, pour)) return;
        return begin_series_at(nozzle_id, *pour.total);
      }
      if (const auto begun = pour_begun_below_billed(nozzle_id, pour)) {
        if (begun_below_awaits_idle(nozzle_id, pour)) return;
        return bill_pour_begun_at(nozzle, pour, *begun);
      }
      if (const auto begun = pour_alone_past_closed_pour(nozzle_id, pour))
        return bill_pour_begun_at(nozzle, pour, *begun, false);
      if (may_lag_behind_adopted_pour(nozzle_id, pour)) return;
      if (wrap_move_stands_short(nozzle_id, pour)) return;
      (void)recover_from_totaliser(nozzle, pour);
      return;
    case UnbilledNext::Adopt:
      if (pour.new_series && figures_billed_already(nozzle_id, pour)) {
        usecases_logger()->warn(
            "totaliser of nozzle {} begins a new series at {}, and the pump's figures of its last pour ({}) are "
            "those of the pour billed last there (addr={}): no pour since, nothing billed from them",
            nozzle_id, *pour.total, *pour.volume, addr_);
        fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
          note_reading_billed(nozzles[nozzle_id], *pour.total);
        });
        return;
      }
      return adopt_finished_pour(nozzle, pour);
  }
}

// The first reading of a new series is the pump's figures of its last pour, which would have it
// billed as a pour on a counter begun again at 0. Not when those figures are already billed: they
// are the record the pump gave of the newest pour billed on the nozzle (remembered with its order;
// on BlueSky and Korvane the display's figures the pour closed at, see note_pour_closed) and no
// pour has been shown since, and the newest billed pour has that volume. The one rule: figures
// already billed begin no pour in a new series; the series begins at the reading, its pours billed
// from there. It holds across a restart: the record of the newest billed pour is kept on the
// nozzle's record with its order (keep_billed_pour_records), and a core that remembers nothing of
// that pour (started since it was billed, or holding only a record no order claimed) takes the
// kept one, while that order's pour is still the newest billed there. What this run saw since (a
// pour shown, another record) outweighs it.
bool FuelingAnswerRun::figures_billed_already(const std::string& nozzle_id, const UnbilledPour& pour) {
  if (!pour.volume || *pour.volume == 0) return false;
  const auto remembered = previous_pours(ctx_.app().state).with([&](const auto& pours) -> std::optional<bool> {
    const auto it = pours.find(nozzle_id);
    if (it == pours.end()) return std::nullopt;
    const auto& previous = it->second;
    if (previous.next_pour_shown) return false;
    if (previous.record && (previous.record->volume != *pour.volume || previous.record->amount != pour.amount))
      return false;
    if (previous.order_id && previous.record) return true;
    return std::nullopt;
  });
  if (remembered && !*remembered) return false;
  if (!remembered) {
    const auto kept = read_or_warn("billed pour record", nozzle_id, [&](const database::Conn& conn) {
      return repositories::find_nozzle_billed_pour_record(conn, nozzle_id);
    });
    if (!kept || !*kept || (*kept)->volume != *pour.volume || (*kept)->amount != pour.amount) return false;
  }
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  return last && *last && (*last)->volume == *pour.volume;
}

// The record of the newest pour billed on each nozzle the answer's dispenser has, as this run of
// the core remembers it (its order, its record, no pour shown since), kept on the nozzle's record
// whenever it changed, for figures_billed_already after a restart. A record not kept (the core
// stopped first) leaves an older pour's standing there, which no longer reads back once a pour is
// billed after it: nothing is then taken as billed already.
void FuelingAnswerRun::keep_billed_pour_records(const std::vector<std::string>& nozzle_ids) {
  for (const auto& nozzle_id : nozzle_ids) {
    const auto record =
        previous_pours(ctx_.app().state).with([&](const auto& pours) -> std::optional<repositories::BilledPourRecord> {
          const auto it = pours.find(nozzle_id);
          if (it == pours.end()) return std::nullopt;
          const auto& previous = it->second;
          if (!previous.order_id || !previous.record || previous.next_pour_shown || previous.record->volume == 0)
            return std::nullopt;
          return repositories::BilledPourRecord{*previous.order_id, previous.record->snr, previous.record->volume,
                                                previous.record->amount};
        });
    if (!record) continue;
    const bool kept = kept_pour_records(ctx_.app().state).with([&](const auto& records) {
      const auto it = records.find(nozzle_id);
      return it != records.end() && it->second == *record;
    });
    if (kept) continue;
    const auto saved = [&]() -> types::Result<void> {
      auto lease = DORVANT_TRY(ctx_.store().acquire());
      return repositories::save_nozzle_billed_pour_record(database::Conn(lease.db()), nozzle_id, *record, now());
    }();
    if (!saved) {
      usecases_logger()->warn("record of the last billed pour of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                              types::fmt_app_error(saved.error()));
      continue;
    }
    kept_pour_records(ctx_.app().state).with([&](auto& records) { records[nozzle_id] = *record; });
  }
}

// The totaliser stands past the billed pours by what no pour the pump reports can explain: no pour
// moved it, the counter was set or reset, and a move is billed only where a pour the pump reports
// can explain it (each pour billed once, and none that never ran). Two ways, both with the pump's
// figures of its last pour read after the reading:
// - the move is less than those figures, they are the newest billed pour's own, and the billed
//   reading is where a series of the record begun after that pour closed begins (a stale count
//   believed as a drop, then the counter reset above it, reads as a pour to the readings alone).
//   Not a series a confirmed count began past the pours billed while it was doubted (that pour
//   among them): it stands past that pour, counted on the new count, and a move past it is a pour
//   keyed unheard before it (in a silence, or while the core was down; see find_nozzle_last_pour).
//   A pour since the series began would show its own figures, or, showing the same ones, have
//   moved the count by as much at least. Measured from that pour's own end instead, the move may
//   be a pour keyed unseen before it: the pour's arming may stand short of the pump's count then
//   (a sale armed at a stale answer after a pour begun and ended between two polls or in a
//   silence, a pour adopted as it ran, armed at the billed reading), and the move is billed.
// - the readings alone do not vouch for the move (NozzleState::move_held_to_figures: believed
//   while a count doubted past the reach stood, the line heard through, or only across the wrap),
//   and the figures are the newest billed pour's own, or empty where none was billed: the pump
//   claimed this count with no pour shown on its statuses or in its figures; its counter was set
//   twice (on, then back to a little past the reach), or the answer was a zero or a stale count
//   after the counter was set just below its wrap. A pour keyed meanwhile would show its own
//   figures; one of the same figures as the newest billed pour moves the count by exactly as much
//   and is taken from them before this (see unbilled_next). Not where that pour was adopted as it
//   ran, armed at the billed reading, and its end never read (LastBilledPour::end_unread): the
//   move may be pours keyed unseen before it (while the core was down), and is billed. On Sanki
//   the record's number is the newest billed pour's as well (a pour since numbers its own). After
//   the line went unheard (NozzleState::move_held_after_gap), the BlueSky and Korvane display,
//   which numbers no pour, holds only a move short of its figures, or empty figures with none
//   billed: figures that are the newest billed pour's may be the last of pours keyed then (one of
//   them keyed first), whose move is past them, and such a move is billed. And after the line went
//   unheard a move from the newest billed pour is held only where a reading at its end is kept
//   (LastBilledPour::end_read): its arming may stand at a stale answer short of a pour keyed unseen
//   before it (a sale armed there on a pump whose figures are not read idle), the move that pour.
// - the move is less than those figures, they are the newest billed pour's own, and the record
//   holds a reading the pump gave at that pour's end (its arming plus its volume), kept after its
//   arming (LastBilledPour::end_read): the count stood there once that pour had ended, so no pour
//   keyed unseen before it is in the move. (Had one been, the count would have stood past that
//   end by it from the pour's end on, and a reading at the end would be a false answer of a count
//   the pump had before, the count before that pour: that end only where the pours keyed unseen
//   equal that pour, and the move is then as large as its figures.) No pour since moves the count
//   by less than its own figures, and one with figures other than these would show them: the
//   counter was set on by less than the pour (a counter replaced or set).
bool FuelingAnswerRun::moved_without_a_pour(const std::string& nozzle_id, const UnbilledPour& pour) {
  if (!pour.total || !pour.volume || !pour.figures_after_total || *pour.total <= pour.billed) return false;
  const bool short_of_figures = *pour.volume != 0 && *pour.total - pour.billed < *pour.volume;
  // The display (BlueSky, Korvane) numbers no pour: after the line went unheard, figures that are
  // the newest billed pour's own may be those of the last of pours keyed then, and a move past them
  // may be those pours. Only a move short of them (no pours ending in them are that short), or
  // empty figures with none billed (no pour ever), is held to them; the rest is billed.
  // And after the line went unheard, whatever the pump, the newest billed pour may have been armed
  // at a stale answer short of a pour keyed unseen before it (a sale armed at it, where the
  // figures are not read idle): the move is held only where a reading the pump gave at that
  // pour's end is kept (LastBilledPour::end_read), or none was billed.
  bool after_gap = false;
  const bool unvouched = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || it->second.move_held_to_figures != pour.total) return false;
    after_gap = it->second.move_held_after_gap;
    const bool display_unheard = default_pump_ && !pour.record_number && after_gap;
    return !display_unheard || *pour.volume == 0 || short_of_figures;
  });
  if (!short_of_figures && !unvouched) return false;
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  if (!last) return false;
  const auto& newest = *last;
  if (newest && newest->volume == *pour.volume) {
    if (newest->earlier_series || (short_of_figures && newest->end_read)) return true;
    // A numbered record (Sanki) holds the move only with the newest billed pour's number as well: a
    // pour keyed since with the same volume numbers its own transaction. The rule on Sanki: a move
    // past the billed reading is billed as pours keyed unseen only where the record shows a pour
    // after the newest one billed; while it is still that pour's, no pour was made since, and the
    // move is the counter set or reset, its reading the new series' start. The record cannot show
    // a pour keyed unseen before that pour (its sale armed at a stale answer short of it, or its
    // order adopted as it ran at the billed reading), so the move is billed where that pour's end
    // went unread, and after the line went unheard where no reading at that end is kept (a
    // recovered order's is the reading that found it: a counter set far on and doubted across a
    // restart, then reset a little past the billed reading, is no pour).
    const bool numbered = protocol_ == records::DispenserProtocolType::Sanki;
    const bool same_record = !numbered || !pour.record_number ||
                             figures_of_newest_billed_pour(nozzle_id, {*pour.record_number, *pour.volume, pour.amount});
    return unvouched && !newest->end_unread && same_record && (!after_gap || newest->end_read);
  }
  return unvouched && !newest && *pour.volume == 0;
}

// A Sanki side answers the record asked for one of its nozzles with the record of the nozzle in
// hand, else of its first nozzle. Given another nozzle's record while the side's status showed
// none in hand, it is the side's answer to the figures asked for before it on its other nozzles
// (UnbilledPour::side_record_elsewhere_at), not their silence.
void FuelingAnswerRun::note_side_record_elsewhere() {
  if (protocol_ != records::DispenserProtocolType::Sanki || !nozzle_) return;
  const auto& shown = d().fueling_state;
  if (!shown.nozzle_down || shown.authorized || shown.start || shown.pause || shown.is_error || d().settling) return;
  std::vector<std::string> others;
  for (const auto& n : d().nozzles)
    if (n.id && *n.id != *nozzle_) others.push_back(*n.id);
  if (others.empty()) return;
  const auto at = answered_monotonic();
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    for (const auto& id : others) {
      const auto it = nozzles.find(id);
      if (it == nozzles.end() || !it->second.unbilled) continue;
      auto& unbilled = *it->second.unbilled;
      if (!unbilled.total || unbilled.volume || unbilled.figure_asks == 0 || at < unbilled.figures_asked_at) continue;
      unbilled.side_record_elsewhere_at = at;
    }
  });
}

// The figures that stand for those of the nozzle's last pour where the pump never gave them
// (kRecordAsks asks), its last ask answered by the side with another nozzle's record while none
// was in hand: its own last record as this run read it (none where it read none there), as read
// after the reading. Only for a move the readings alone do not vouch for, believed while a count
// doubted past the reach stood with the line heard through (NozzleState::move_held_to_figures): a
// pour since would have shown on the side's statuses and its record been read as this nozzle's, so
// its last record is still the one read. Not after the line went unheard or the core's start
// (move_held_after_gap), nor across the wrap: a pour's record may have been read before the
// reading then, and the record the side gives since is the other nozzle's; nor where a pour was
// shown there since its last record. There the totaliser tells, as before. None where they do not
// stand.
std::optional<UnbilledPour> FuelingAnswerRun::side_record_stands_for(const std::string& nozzle_id,
                                                                     const UnbilledPour& pour) {
  if (pour.volume || !pour.total || !pour.side_record_elsewhere_at ||
      *pour.side_record_elsewhere_at < pour.figures_asked_at)
    return std::nullopt;
  const bool held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.move_held_to_figures == pour.total && !it->second.move_held_after_gap &&
           !it->second.move_held_across_wrap;
  });
  if (!held) return std::nullopt;
  const auto own =
      previous_pours(ctx_.app().state).with([&](const auto& pours) -> std::optional<std::optional<PumpRecordFigures>> {
        const auto it = pours.find(nozzle_id);
        if (it == pours.end()) return std::optional<PumpRecordFigures>{};
        if (it->second.next_pour_shown) return std::nullopt;
        return it->second.record;
      });
  if (!own) return std::nullopt;
  UnbilledPour taken = pour;
  taken.volume = *own ? (*own)->volume : 0;
  taken.amount = *own ? (*own)->amount : 0;
  taken.record_number = *own ? std::optional<std::uint8_t>((*own)->snr) : std::nullopt;
  taken.figures_after_total = true;
  return taken;
}

// The totaliser stands past the billed pours by less than the pump's figures of its last pour, read
// after the reading, and those figures are not the newest billed pour's: a pour nobody billed ended
// there, and the count stood at the reading less its figures at most when it began, below the billed
// reading. The counter went back before that pour (reset while its drop was doubted, or while the
// core was away), and the move from the billed reading is no measure of it: to the readings alone a
// smaller pour, the rest of it lost. The count it began at (the reading less its figures), else none.
// Pours between the counter's drop and that one are billed only where a doubted drop's count and
// the pump's numbered record show them (drop_begun_pours); elsewhere they show nowhere.
// Not where that pour began at the newest billed pour's arming, in the current series, and its
// figures are more than that pour was billed: it is that very pour, billed from the totaliser
// past its arming with no figures given (cut at its preset, or read before the pour had ended),
// its record come after. The rule: each pour is billed once; a record whose pour begins at the
// arming of a pour billed from the totaliser is that pour, never one begun below the billed
// reading, and only the move past the billed reading (the rest of that pour, past what its order
// was billed) is billed, from the totaliser, as a pour nobody sold. Unless the counter was seen
// set back to that very count after the newest billed pour (a drop doubted there, refuted by
// readings past the reach: NozzleState::refuted_drop): the pour began on the reset count, after
// that pour had ended, and is another, billed whole.
std::optional<std::uint64_t> FuelingAnswerRun::pour_begun_below_billed(const std::string& nozzle_id,
                                                                       const UnbilledPour& pour) {
  if (!pour.total || !pour.volume || !pour.figures_after_total || pour.new_series || *pour.volume == 0)
    return std::nullopt;
  if (*pour.total <= pour.billed || *pour.total - pour.billed >= *pour.volume || *pour.volume > *pour.total)
    return std::nullopt;
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  if (!last) return std::nullopt;
  if (*last && (*last)->volume == *pour.volume) return std::nullopt;
  const auto begun = *pour.total - *pour.volume;
  const bool reset_there = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.refuted_drop && it->second.refuted_drop->drop == begun;
  });
  if (*last && !(*last)->earlier_series && (*last)->armed_at == begun && (*last)->volume < *pour.volume &&
      !reset_there) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, {} past the billed pours, and the pump's last pour shows vol={} (addr={}): "
        "that pour began at {}, where the newest billed pour, billed {}, was armed: it is that pour, and only the "
        "move past the billed reading is billed",
        nozzle_id, *pour.total, *pour.total - pour.billed, *pour.volume, addr_, begun, (*last)->volume);
    return std::nullopt;
  }
  return begun;
}

// The move past the billed reading is more than the pump's figures of its last pour, read after
// the reading, and those are a Sanki record numbered exactly two past the record kept of the pour
// billed before the newest one, where the newest closed with none of its own kept and is one pour
// on the pump (a sale, or one seen as it ran; records_since_pour_before_newest). The pump numbers
// every pour it ends in turn (an empty one too), a counter set numbers none, and the newest billed
// pour took the number between: the record is the one pour the pump made since the newest billed
// one, and no number is left for another. A reading of the newest billed pour's end is kept
// (LastBilledPour::end_read), so the count stood at the billed reading once it had ended, and no
// pour keyed unseen before it is in the move. The invariant: on Sanki the move from the newest
// billed pour holds the pours numbered since it and no other; where the record's number leaves
// room for none beside it, that pour is billed once, from its figures, and the rest of the move
// is a counter set (the pour on the count set: a new series begun where it began), billed nothing.
// (Were the record the newest billed pour's own after all, one pour keyed unseen before it taking
// the number between, that pour's end read puts both below the billed reading, and the move is
// the set alone: billing the record's volume then is less than billing the move.) The count it
// began at (the reading less its figures), else none, and the move is billed as before: a record
// numbered further on (pours between may be in the move), none kept before the newest billed pour,
// that pour recovered from the totaliser (it may hold several pours), its end unread or read in no
// reading (its arming may stand short of pours keyed unseen before it, numbered before its own).
// The numbers wrap at kSankiRecordNumbers: as in record_numbered_past_closed_pour, fewer than half
// of them are taken to pass between two records read.
std::optional<std::uint64_t> FuelingAnswerRun::pour_alone_past_closed_pour(const std::string& nozzle_id,
                                                                           const UnbilledPour& pour) {
  if (!pour.total || !pour.volume || !pour.record_number || !pour.figures_after_total || pour.new_series ||
      *pour.volume == 0)
    return std::nullopt;
  if (*pour.total <= pour.billed || *pour.total - pour.billed <= *pour.volume) return std::nullopt;
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  if (!last || !*last || (*last)->earlier_series || (*last)->end_unread || !(*last)->end_read) return std::nullopt;
  const auto since =
      records_since_pour_before_newest(nozzle_id, PumpRecordFigures{*pour.record_number, *pour.volume, pour.amount});
  if (since != 2u) return std::nullopt;
  return *pour.total - *pour.volume;
}

// The move is measured from the end of the newest billed pour, one adopted as it ran, armed at the
// billed reading and its end read nowhere (LastBilledPour::end_unread), and the pump's figures of
// its last pour, read after the reading, are that pour's own: no pour ended since it. Where it
// began is not known (the billed reading is only a lower bound: pours keyed unheard before it, in
// a silence or while the core was away, may stand between), and the readings alone cannot tell two
// counts apart:
// - the count now: that pour began at the reading less its figures, and the move past its end is
//   the pours keyed unheard before it, to be billed (see moved_without_a_pour);
// - an answer lagging behind that pour (the count before it): that pour began at the reading, the
//   pours keyed before it end there, and the count now stands past the reading by its figures.
// Billed at once, a lagging answer cuts those pours at the adopted pour's end, and the true
// reading after it moves by exactly the adopted pour's figures, taken for a pour of the same
// figures and billed again: the money equals the pump, yet one pour is two orders and the
// adopted pour's figures billed twice. A pour no sale explains is one recovered order: where the
// pump's figures cannot be the last part of the move (they are the adopted pour's, and a lagging
// answer puts that pour past the reading), the move is billed only once it stands, answered again
// kTotaliserConfirmReadings times over kTotaliserConfirmTime as a doubted count must be to be
// confirmed; a lagging answer does not, and the reading past it is the count, its whole move from
// the adopted pour's end one order. True while the reading is held so (the totaliser is asked
// again soon).
bool FuelingAnswerRun::may_lag_behind_adopted_pour(const std::string& nozzle_id, const UnbilledPour& pour) {
  if (!pour.total || !pour.volume || !pour.figures_after_total || pour.new_series || *pour.volume == 0 ||
      *pour.total <= pour.billed)
    return false;
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  if (!last || !*last || !(*last)->end_unread || (*last)->earlier_series || (*last)->volume != *pour.volume)
    return false;
  const auto total = *pour.total;
  bool first = false;
  const bool held = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (state.lag_total.stands(total, &first)) return false;
    hold_reading_undecided(state);
    state.billed_check_due = false;
    return true;
  });
  if (held && first) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, {} past the end of the pour of {} adopted at the billed reading, whose "
        "figures the pump shows as its last (addr={}): it may be the count before that pour, lagging behind it; "
        "nothing is billed until it stands",
        nozzle_id, total, total - pour.billed, *pour.volume, addr_);
  }
  return held;
}

// A move believed only across the wrap (NozzleState::move_held_across_wrap) that the pump's
// figures of its last pour do not make whole: they show a pour nothing billed explains, short of
// the move, or none were given. The readings cannot tell two counts apart:
// - the count now: pours keyed unseen across the wrap, the last of them the figures', to be billed
//   from the totaliser;
// - a false answer (a zero after the counter was set just below its wrap) that landed past a pour
//   keyed on the set count (while the core was down, say): that pour is the figures' alone, and
//   the true reading after it stands short of the false one's place.
// Billed at once, the whole move to the false place is one order and the true reading after it,
// short of that order's end, begins a new series: the pump's pour billed as the larger move. The
// one rule: such a move is billed from the totaliser only once it stands, answered again
// kTotaliserConfirmReadings times over kTotaliserConfirmTime as a doubted count must be to be
// confirmed; a false answer does not, and the reading after it, from the billed one, bills that
// pour from its own figures. True while the reading is held so (the totaliser is asked again
// soon). Nothing of it is kept on the record meanwhile, so a restart decides it afresh.
bool FuelingAnswerRun::wrap_move_stands_short(const std::string& nozzle_id, const UnbilledPour& pour) {
  if (!pour.total || *pour.total <= pour.billed || pour.new_series) return false;
  if (pour.volume && *pour.volume != 0 && *pour.total - pour.billed <= *pour.volume) return false;
  return wrap_move_unstood(nozzle_id, *pour.total, pour.billed, pour.volume);
}

// The move to `total`, believed only across the wrap (NozzleState::move_held_across_wrap), has
// not stood yet: held undecided, the totaliser asked again soon; true while so. `billed` and
// `shown` (the pump's figures of its last pour) are for the log.
bool FuelingAnswerRun::wrap_move_unstood(const std::string& nozzle_id, std::uint64_t total, std::uint64_t billed,
                                         std::optional<std::uint32_t> shown) {
  bool first = false;
  const bool held = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (!state.move_held_across_wrap || state.move_held_to_figures != total) return false;
    if (state.wrap_total.stands(total, &first)) return false;
    hold_reading_undecided(state);
    state.billed_check_due = false;
    return true;
  });
  if (held && first) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {} across the wrap, {} past the billed pours, and the "
        "pump's last pour shows vol={} (addr={}): it may be a false answer past that pour; "
        "nothing is billed until it stands",
        nozzle_id, total, total - billed, shown.value_or(0), addr_);
  }
  return held;
}

// The pours a pour found begun below the billed reading (pour_begun_below_billed, at `begun`) came
// after: the count of a drop doubted while nothing was billed, then refuted by readings past the
// reach (NozzleState::refuted_drop), where the pump's numbered record (Sanki) shows pours made
// between the newest billed one and that one. The counter was reset to the drop's count, and those
// pours were keyed on it: the move from it to `begun` is theirs. The drop's count, else none (no
// numbered record, none skipped, a drop past `begun`, or pours billed since the drop was refuted:
// the record alone cannot say where the pours before that one began, and they are not billed).
// On a pump whose records are not numbered the pump's figures must vouch for that move instead:
// the figures of the pours that ended in the silences while the drop stood doubted, read after
// each (DoubtedTotal::silence_pours; that pour's own, read last, aside), add up from the drop's
// count to exactly `begun`. The rule held: a pour keyed on a doubted count is billed from where
// it began, and a move no figures vouch for (the counter set again, unseen) is no pour; so a move
// of which only the last pour's figures were read bills that pour alone.
std::optional<std::uint64_t> FuelingAnswerRun::drop_begun_pours(const std::string& nozzle_id, const UnbilledPour& pour,
                                                                std::uint64_t begun) {
  const bool numbered = protocol_ == records::DispenserProtocolType::Sanki;
  if (numbered ? !pour.record_number : !pour.volume) return std::nullopt;
  const auto drop = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    return std::exchange(nozzles[nozzle_id].refuted_drop, std::nullopt);
  });
  if (!drop || drop->reach != pour.billed || drop->drop >= begun) return std::nullopt;
  if (!numbered) {
    auto before = drop->silence_pours;
    if (!before.empty() && before.back() == *pour.volume) before.pop_back();
    std::uint64_t chained = drop->drop;
    for (const auto volume : before) chained += volume;
    if (before.empty() || chained != begun) return std::nullopt;
    return drop->drop;
  }
  const auto billed = read_or_warn("billed pour record", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_billed_pour_record(conn, nozzle_id);
  });
  if (!billed || !*billed || (*billed)->snr >= kSankiRecordNumbers || *pour.record_number >= kSankiRecordNumbers)
    return std::nullopt;
  const auto since = (*pour.record_number + kSankiRecordNumbers - (*billed)->snr) % kSankiRecordNumbers;
  if (since < 2) return std::nullopt;
  return drop->drop;
}

// The pour found by pour_begun_below_billed (`below`), or by pour_alone_past_closed_pour past a
// counter set: a new series of the record begins at the count it began at, the reading is kept in
// it, and the pour is billed from there (from its figures, the whole move of the new series), once.
// Where the pump's numbered record shows pours before one begun below the billed reading since the
// newest billed one, keyed on a counter reset to a doubted drop's count (drop_begun_pours), the
// series begins at that count instead, and its whole move to the reading is those pours and that
// one, one recovered order. A core stopped between the two finds the series begun and the reading
// past its first one, and bills the same move from it.
void FuelingAnswerRun::bill_pour_begun_at(const records::NozzleEntity& nozzle, const UnbilledPour& pour,
                                          std::uint64_t begun, bool below) {
  const std::string nozzle_id = *nozzle.id;
  const auto drop = below ? drop_begun_pours(nozzle_id, pour, begun) : std::nullopt;
  const bool numbered = protocol_ == records::DispenserProtocolType::Sanki;
  const auto first = drop.value_or(begun);
  release();
  const auto kept = ctx_.store().in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    DORVANT_TRY(repositories::begin_totaliser_series(conn, nozzle_id, first, now()));
    DORVANT_TRY(repositories::record_totaliser_reading(conn, nozzle_id, *pour.total, "idle", now()));
    return {};
  });
  if (!kept) {
    usecases_logger()->warn("totaliser reading of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(kept.error()));
    return;
  }
  if (below) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, {} past the billed pours, and the pump's last pour shows "
        "vol={} (addr={}): that pour began at {}, below the billed reading {}, on a counter set "
        "back before it; a new series of readings begins there, and the pour is billed from it",
        nozzle_id, *pour.total, *pour.total - pour.billed, *pour.volume, addr_, begun, pour.billed);
  } else {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, {} past the billed pours, and the pump's record {} of "
        "its last pour, vol={}, is the only pour numbered since the newest billed one (addr={}): "
        "the rest of the move is a counter set; a new series of readings begins at {}, and the "
        "pour is billed from it",
        nozzle_id, *pour.total, *pour.total - pour.billed, pour.record_number.value_or(0), *pour.volume, addr_, begun);
  }
  if (drop && numbered) {
    usecases_logger()->warn(
        "pump's record {} on nozzle {} shows pours made before that one since the newest billed pour, and the "
        "totaliser's drop to {} was doubted before them (addr={}): the counter was reset there, those pours were "
        "keyed on it, and the series begins at it",
        *pour.record_number, nozzle_id, *drop, addr_);
  } else if (drop) {
    usecases_logger()->warn(
        "pump's figures of the pours that ended in the line's silences on nozzle {} since "
        "the totaliser's drop to {} was doubted lead from it to {} (addr={}): the counter "
        "was reset there, those pours were keyed on it, and the series begins at it",
        nozzle_id, *drop, begun, addr_);
  }
  kill_point("totaliser reading kept");
  UnbilledPour from = pour;
  from.billed = first;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    forget_seen_pour_count(state);
    state.move_held_to_figures.reset();
    state.move_held_for_check = false;
    state.unbilled = from;
  });
  if (drop) {
    // A failure is logged, and the series begun at the drop bills the move from the next reading.
    (void)recover_from_totaliser(nozzle, from);
    return;
  }
  adopt_finished_pour(nozzle, from);
}

// A numbered record (Sanki) asked for once the totaliser moved past the billed reading, and it is
// the record of the newest pour that ended here, billed to its order: the pump made no transaction
// since. A reading the readings alone do not vouch for (NozzleState::move_held_to_figures) is then
// no pour, as in moved_without_a_pour, and so is a move less than that record's volume from that
// pour's end as the pump read it (its second rule); any other goes on to the figures (a pump that
// gives none leaves the move to its totaliser). The record still the newest billed pour's, no pour
// was made since it, and only a pour keyed unseen before it (see moved_without_a_pour) is billed.
void FuelingAnswerRun::on_billed_record_again(const PumpRecordFigures& figures) {
  const auto nozzle = unbilled_answering_nozzle();
  if (!nozzle) return;
  const std::string nozzle_id = *nozzle->id;
  // The record of a pour found here before the totaliser moved, billed to nobody since: the figures of
  // the pump's last pour, read after the reading, as an unknown record's are.
  const auto known = previous_pours(ctx_.app().state).with([&](const auto& pours) -> std::optional<bool> {
    const auto it = pours.find(nozzle_id);
    if (it == pours.end() || it->second.record != figures || it->second.next_pour_shown) return std::nullopt;
    return it->second.order_id.has_value();
  });
  if (known && !*known) return on_unbilled_figures(figures.volume, figures.amount, figures.snr);
  if (!known) return;
  // Held to the figures, or less than the record's own volume (the second rule of
  // moved_without_a_pour, decided below).
  bool held = false;
  bool after_gap = false;
  std::uint64_t billed = 0;
  const auto total = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) -> std::optional<std::uint64_t> {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !it->second.unbilled || it->second.unbilled->new_series) return std::nullopt;
    const auto& unbilled = *it->second.unbilled;
    if (!unbilled.total || *unbilled.total <= unbilled.billed) return std::nullopt;
    billed = unbilled.billed;
    held = it->second.move_held_to_figures == unbilled.total;
    after_gap = it->second.move_held_after_gap;
    if (!held && *unbilled.total - unbilled.billed >= figures.volume) return std::nullopt;
    return unbilled.total;
  });
  if (!total) return;
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  if (!held) {
    // A move less than the billed record's own volume, from that pour's end as the pump read it
    // (see moved_without_a_pour): the counter set on, no pour.
    if (!last || !*last || (*last)->volume != figures.volume || !(*last)->end_read || (*last)->earlier_series) return;
    return begin_series_at(nozzle_id, *total);
  }
  // The record may have been taken for the newest billed pour's only as the first one read since
  // that pour closed with none of its own (closed from the pump's figures or its totaliser, its
  // record never read: note_unclaimed_record). A record of another volume than that pour's, and
  // whose volume is the whole move, is no record of it but of a pour since (keyed in a silence, or
  // while the core was away), numbered on the nozzle the record names. The rule on Sanki: a move
  // held to the figures is no pour only where the record is the newest billed pour's by its
  // volume as well; a record of a pour since, its figures the whole move, goes on to the figures
  // as an unknown one does (on_unbilled_figures), which bill the move by them. Any other move is
  // left as before: a record of another volume than the move may be that pour's correcting its
  // close, or a late answer of an earlier one's, and the figures vouch for no pour of the move.
  const bool another = last && *last && figures.volume != 0 && (*last)->volume != figures.volume;
  if (another && *total - billed == figures.volume) {
    previous_pours(ctx_.app().state).with([&](auto& pours) {
      pours[nozzle_id] = PreviousPour{std::nullopt, figures, false};
    });
    usecases_logger()->warn(
        "pump's record {} on nozzle {} (vol={}, amount={}) is not the newest billed pour's, "
        "of vol={} (addr={}): a pour since it, and the move to {} goes on to its figures",
        figures.snr, nozzle_id, figures.volume, figures.amount, (*last)->volume, addr_, *total);
    return on_unbilled_figures(figures.volume, figures.amount, figures.snr);
  }
  // Not past a pour adopted as it ran whose end went unread (as in moved_without_a_pour): the
  // move may be pours keyed unseen before it, and goes on to the totaliser. Nor, after the line
  // went unheard, past a billed pour whose end no reading the pump gave shows: its sale may have
  // been armed at a stale answer short of a pour keyed unseen before it (moved_without_a_pour).
  if (last && *last && (*last)->end_unread && !(*last)->earlier_series) return;
  if (after_gap && last && *last && !(*last)->end_read && !(*last)->earlier_series) return;
  begin_series_at(nozzle_id, *total);
}

// On Genuine, empty figures of the pump's last pour hold a move past the billed reading as no pour
// (none billed, none ever poured: moved_without_a_pour) only once a status given after them shows
// the nozzle idle. The pump asked for them as a pour keyed at it begins gives that pour's figures,
// 0 so far, and the move may be a pour keyed unheard before it (in a silence, or while the core
// was down). Taken for a counter set, the new series would begin past that pour and it would never
// be billed. So the move waits: a delivery shown first drops it with the figures (note_delivery),
// the pour running is adopted at the billed reading, and once it has ended the move past it is
// read again with that pour's own figures; an idle status lets the move go on as no pour
// (on_idle_after_unbilled_figures). True while it waits. The invariant: a move is begun as a new
// series on empty figures only where no pour had begun at the pump when they were given.
bool FuelingAnswerRun::empty_figures_await_idle(const std::string& nozzle_id, const UnbilledPour& pour) {
  if (!pour.volume || *pour.volume != 0 || pour.idle_after_figures) return false;
  if (protocol_ != records::DispenserProtocolType::Genuine) return false;
  const bool waits = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& unbilled = nozzles[nozzle_id].unbilled;
    if (!unbilled || unbilled->total != pour.total || unbilled->volume != pour.volume) return false;
    unbilled->set_awaits_idle = true;
    return true;
  });
  if (waits) {
    usecases_logger()->warn(
        "totaliser of nozzle {} moved to {} and the pump's figures of its last pour are empty (addr={}): no pour is "
        "taken to have moved it only once a status after them shows the nozzle idle",
        nozzle_id, *pour.total, addr_);
  }
  return waits;
}

// Figures of the pump's last pour that show it begun below the billed reading, on a counter set
// back (pour_begun_below_billed), do so only once a status given after them shows nothing running
// there (the nozzle hung up or not). Read as a pour keyed at the pump has just begun (after the
// idle status that let them be asked for), they are that pour's running figures, and a pour keyed
// before it, its end unread, then reads as one begun below the billed reading. A new series begun there bills more than
// the pump poured (once 1.08 l of a 1.87 l pour running, after a 1.00 l pour unread: the fuel explorer's Genuine 275
// and Shelf 275, slowed). So the move waits, as on empty figures: a delivery shown first drops it with the figures (the
// pump pours again), the running pour is adopted at the billed reading and the move past it read again once it has
// ended. A status that shows none running may come once that pour has ended already (a short one, a busy machine), so
// the totaliser is read once more after it: standing where the figures were held against, they are believed; moved on,
// the figures are read again after it. The invariant: a counter is taken as set back from figures only where no pour
// ran at the pump from before they were given to after the totaliser read that bills it. True while it waits.
bool FuelingAnswerRun::begun_below_awaits_idle(const std::string& nozzle_id, const UnbilledPour& pour) {
  // A Sanki record is numbered as the pump ends its pour: never a running pour's figures.
  const bool numbered = protocol_ == records::DispenserProtocolType::Sanki;
  if (numbered || (pour.begun_below_stood && pour.begun_below_at == pour.total)) return false;
  bool first = false;
  bool ask_total = false;
  const bool waits = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& unbilled = nozzles[nozzle_id].unbilled;
    if (!unbilled || unbilled->total != pour.total || unbilled->volume != pour.volume) return false;
    first = !unbilled->begun_below_at;
    unbilled->begun_below_at = pour.total;
    unbilled->begun_below_stood = false;
    if (unbilled->quiet_after_figures) {
      ask_total = !std::exchange(unbilled->begun_below_total_asked, true);
      if (ask_total) unbilled->begun_below_asked_at = answer_clock_now();
    } else {
      unbilled->begun_below_awaits = true;
    }
    return true;
  });
  if (waits && first) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {} and the pump's last pour shows vol={}, begun below the billed reading "
        "(addr={}): taken so only once a status after those figures shows no pour running there and the totaliser "
        "still stands there",
        nozzle_id, *pour.total, *pour.volume, addr_);
  }
  if (ask_total) send_to(nozzle_id, {K::ReadTotal});
  return waits;
}

// A status showing no pour running on the answering nozzle, no order's there: figures of its last
// pour read before it show no pour begun as they were given (begun_below_awaits_idle), and, with the
// nozzle hung up (`hung_up`), are those of a pour that has ended (empty_figures_await_idle); a move
// held for such a status is settled again.
void FuelingAnswerRun::on_idle_after_unbilled_figures(bool hung_up) {
  if (!nozzle_) return;
  bool awaited = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    if (it == nozzles.end() || !it->second.unbilled || !it->second.unbilled->volume) return;
    auto& unbilled = *it->second.unbilled;
    if (!unbilled.quiet_after_figures) {
      unbilled.quiet_after_figures = true;
      awaited = std::exchange(unbilled.begun_below_awaits, false);
    }
    if (hung_up && !unbilled.idle_after_figures) {
      unbilled.idle_after_figures = true;
      awaited = std::exchange(unbilled.set_awaits_idle, false) || awaited;
    }
  });
  if (!awaited) return;
  const auto nozzle = unbilled_answering_nozzle();
  if (!nozzle) return;
  const auto pour = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it == nozzles.end() ? std::optional<UnbilledPour>() : it->second.unbilled;
  });
  if (pour) settle_unbilled(*nozzle, *pour, unbilled_next(*pour));
}

// The count moved with no pour (moved_without_a_pour): a new series of the record begins at the
// reading, and nothing is billed across it. A reading believed only across the wrap begins it as
// such (kAcrossTheWrapSource): no pour moved the count there, yet the pump may not stand there
// either (a zero answer after the counter was set just below its wrap), and a reading after it
// short of its place, on from the series before, takes that one up again (believed_total).
void FuelingAnswerRun::begin_series_at(const std::string& nozzle_id, std::uint64_t total) {
  const bool across_wrap = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end()) return false;
    return it->second.move_held_across_wrap && it->second.move_held_to_figures == total;
  });
  release();
  const auto begun = ctx_.store().in_transaction([&](SQLite::Database& tx) -> Result<void> {
    return repositories::begin_totaliser_series(
        database::Conn(tx), nozzle_id, total, now(),
        across_wrap ? repositories::kAcrossTheWrapSource : std::string_view("confirmed"));
  });
  if (!begun) {
    usecases_logger()->warn("totaliser reading of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(begun.error()));
    return;
  }
  usecases_logger()->warn(
      "totaliser of nozzle {} moved to {} with no pour the pump's last pour figures show unbilled (addr={}): no pour "
      "moved it; a new series of readings begins there, and nothing is billed",
      nozzle_id, total, addr_);
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    forget_seen_pour_count(state);
    note_reading_billed(state, total);
  });
}

// The one rule of the price a pour no sale explains is billed at while a price write is out on
// its nozzle (PriceWrite): no such pour there is billed (adopted as it runs, found past a reading,
// or the move a sale waiting for the totaliser bills before its arming) until the pump's own
// answer has told the price it holds, since the pour may have been poured at the written price or
// the one before. The pour waits: it is found again, once the answer has come, from the totaliser.
bool FuelingAnswerRun::pour_waits_for_price(const std::string& nozzle_id, std::string_view what) {
  std::optional<std::uint32_t> price;
  const bool out = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !price_write_out(it->second)) return false;
    if (!std::exchange(it->second.price_write->pours_told, true)) price = it->second.price_write->command.first;
    return true;
  });
  if (price)
    usecases_logger()->warn(
        "a pour {} on nozzle {} waits to be billed (addr={}): the price {} written there is out, what the pump did "
        "with it not known yet",
        what, nozzle_id, addr_, *price);
  return out;
}

// A price write out on the nozzle, its outcome unknown, on a pump that cannot say its price but
// whose record of a pour gives its amount with its volume (pour_records_tell_price): the pump's
// own figures of a pour since the write went tell what it did with it. The write went while the
// till knew the count with every pour up to it billed, and a pump takes a price only idle, so
// every pour found past that reading came after it and was poured at one price: the written one
// if the pump took the write, the one before if it never heard it (lost on the line, or the core
// stopped before its bytes went). The record of the last of them (read after the reading, within
// its move, not the newest billed pour's own) says which, where its amount is its volume at one
// of the two and not the other: the write is then settled as the pump's own answer would settle it
// (taken: the price kept; unheard: taken off the station's file, the price before standing),
// before it is ever sent again, and the pour is billed from the pump's figures at that price.
// Figures that tell neither, or none, leave the write to be sent again to ask (follow_price_writes).
void FuelingAnswerRun::settle_price_write_by_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour) {
  if (!nozzle.id || nozzle_ != nozzle.id || !pour_records_tell_price(protocol_)) return;
  const std::string nozzle_id = *nozzle.id;
  const auto written = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) -> std::optional<std::uint32_t> {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !price_write_out(it->second)) return std::nullopt;
    return it->second.price_write->command.first;
  });
  if (!written) return;
  // Read after the reading, or the whole move (a pour billed from them as it stands, unbilled_next).
  const bool since = pour.volume && *pour.volume != 0 && pour.total && !pour.new_series && *pour.total > pour.billed &&
                     (pour.figures_after_total ? *pour.volume <= *pour.total - pour.billed
                                               : *pour.volume == *pour.total - pour.billed);
  if (!since || figures_billed_already(nozzle_id, pour)) return price_write_untold_by_pours(nozzle_id);
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  const auto before =
      adoption_request(nozzle, pour.billed).price.to_scaled_u64(0, types::RoundingMode::HalfAwayFromZero);
  const bool at_written = poured_at(*pour.volume, pour.amount, *written);
  const bool at_before = before && *before != *written && poured_at(*pour.volume, pour.amount, *before);
  if (at_written == at_before) return price_write_untold_by_pours(nozzle_id);
  if (at_written) {
    usecases_logger()->info(
        "pump poured vol={} amount={} on nozzle {} since the price {} was written there (addr={}): it took the "
        "write, its answer lost",
        *pour.volume, pour.amount, nozzle_id, *written, addr_);
    const auto write = take_price_write(*written);
    return keep_set_price(*written, true, write.has_value(), write ? std::optional(*written) : std::nullopt);
  }
  usecases_logger()->warn(
      "pump poured vol={} amount={} on nozzle {} at the price {} it held before the price {} was written there "
      "(addr={}): it never heard the write, which is not sent again; the price before stands",
      *pour.volume, pour.amount, nozzle_id, *before, *written, addr_);
  if (take_price_write(*written)) clear_price_write_out(*written);
}

// The pours found on the nozzle since the price write out there went tell nothing of it (see
// settle_price_write_by_pour): it is sent again to ask, the count known or not.
void FuelingAnswerRun::price_write_untold_by_pours(const std::string& nozzle_id) {
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it != nozzles.end() && price_write_out(it->second)) it->second.price_write->pours_told_nothing = true;
  });
}

// A finished pour the pump proved nobody billed: an order made as for a pour adopted while it
// runs, armed at the billed reading (the totaliser before this pour) and completed from the pump's
// figures in the transaction that makes it; the till takes it as an open order to be paid. The
// nozzle stays free, so a sale may start there at any moment, this one included: an order made
// open and completed after its commit would, with the core stopped between the two, be a second
// open pour on the nozzle beside that sale, one that no read-back after the restart reaches (a
// nozzle carries one order's pour) and that would stay open for ever with its sale's hold beside
// it. So no kill finds this order open.
void FuelingAnswerRun::adopt_finished_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour) {
  const std::string nozzle_id = *nozzle.id;
  const std::uint32_t volume = *pour.volume;
  settle_price_write_by_pour(nozzle, pour);
  if (pour_waits_for_price(nozzle_id, "ended unbilled")) return;
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  auto request = adoption_request(nozzle, pour.billed);
  // The pump's figures are what it measured and charged: where the price the rules give does not
  // come to the pump's amount for the volume (a pump keeps its price until it takes a write, and a
  // write held back, or one the core stopped before sending, left it at an earlier one), the
  // catalogue's one price that does is the one the pump poured at. Priced otherwise, the line
  // would hold the pump's amount and the order's total the volume at another price, and that
  // total would be paid.
  const auto asked = request.price.to_scaled_u64(0, types::RoundingMode::HalfEven);
  if (volume > 0 && pour.amount > 0 && (!asked || !poured_at(volume, pour.amount, *asked))) {
    if (const auto shown = catalogue_price_of_figures(request, volume, pour.amount)) {
      usecases_logger()->warn(
          "finished pour at the pump without an order (addr={}, nozzle={}, vol={}, amount={}) comes to the pump's "
          "amount at {}, not at {}: billed at {}",
          addr_, nozzle_id, volume, pour.amount, shown->to_string(), request.price.to_string(), shown->to_string());
      request.price = *shown;
      request.nozzle.tank->product->sale_price = *shown;
    }
  }
  const auto told =
      nozzle.id ? price_told_by_unsold_pour(*nozzle.id, volume, pour.amount, request.price) : std::nullopt;
  request.comment = std::string(kRecoveredPourNote);
  release();
  stall_point("finished pour adopting");
  const auto dropped = [&](const types::AppError& why) {
    usecases_logger()->warn(
        "finished pour at the pump without an order not adopted (addr={}, nozzle={}, vol={}, amount={}): {}", addr_,
        nozzle_id, volume, pour.amount, types::fmt_app_error(why));
  };
  const auto device_id = station::current_device_id(ctx_);
  if (!device_id) return dropped(device_id.error());
  request.device_id = *device_id;
  // The order, its arming at the billed reading and its pour's figures commit together.
  auto made = ctx_.store().in_transaction([&](SQLite::Database& tx) -> Result<std::string> {
    auto order = DORVANT_TRY(insert_dispenser_order(tx, request, catalogue_line_pricing(), now()));
    const auto line = std::ranges::find_if(order.items, [&](const auto& i) {
      return i.id == order.fueling_order_item_id && i.fueling_order && i.fueling_order->id;
    });
    if (!order.id || line == order.items.end())
      return std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
    line->fueling_order->volume = litres_of_counter(volume);
    line->fueling_order->amount = money_of_counter(pour.amount);
    DORVANT_TRY(repositories::insert_interval_arming(database::Conn(tx), *line->fueling_order->id, nozzle_id,
                                                     pour.billed, now()));
    DORVANT_TRY(repositories::mark_recovered_pour_order(database::Conn(tx), *order.id, now()));
    DORVANT_TRY(complete_fueling_on(tx, order, catalogue_line_pricing(), stored_product_balance(), now()));
    return *order.id;
  });
  if (!made) return dropped(made.error());
  kill_point("recovered order made");
  const std::string order_id = *made;
  usecases_logger()->warn(
      "finished pour found at the pump without an order (addr={}, nozzle={}, vol={}, amount={}): the pump's "
      "totaliser proves it unbilled, adopted as order {}",
      addr_, nozzle_id, volume, pour.amount, order_id);
  note_last_pour_billed(nozzle_id, order_id, pour);
  auto order = repositories::find_order_by_id(ctx_.store(), order_id, now());
  if (!order) {
    usecases_logger()->warn("order {} not read back: {}; the till lists it after a restart", order_id,
                            types::fmt_app_error(order.error()));
    return;
  }
  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*order)});
  emit_fueling_event(ctx_, hub::PourRecovered{nozzle_id, order_id, litres_of_counter(volume)});
  if (told) keep_price_told_by_pour(*told, volume, pour.amount);
}

// What no order explains on the totaliser, when it is not the pump's last pour alone (pours in a
// row while the core was down, or a pump that gives no figures of its last pour): billed once, as
// one order of that volume at the nozzle's price, armed at the billed reading and completed in
// the transaction that makes it, so neither a restart nor the next reading finds it again. The
// till takes it as an open order to be paid; the nozzle stays free.
bool FuelingAnswerRun::recover_from_totaliser(const records::NozzleEntity& nozzle, const UnbilledPour& pour,
                                              const std::function<types::Result<void>(const database::Conn&)>& with) {
  const std::string nozzle_id = *nozzle.id;
  settle_price_write_by_pour(nozzle, pour);
  if (pour_waits_for_price(nozzle_id, "found on the totaliser")) return false;
  const std::uint64_t difference = *pour.total - pour.billed;
  const auto dropped = [&](const types::AppError& why) {
    usecases_logger()->warn(
        "pours at the pump without an order not billed (addr={}, nozzle={}): its totaliser stands {} past the billed "
        "pours, its last pour shows vol={}: {}",
        addr_, nozzle_id, difference, pour.volume.value_or(0), types::fmt_app_error(why));
    return false;
  };
  if (difference > std::numeric_limits<std::uint32_t>::max())
    return dropped(types::AppError::Dispenser("the difference is past any pour"));
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return false;
  auto request = adoption_request(nozzle, pour.billed);
  release();
  const auto litres = litres_of_counter(static_cast<std::uint32_t>(difference));
  request.preset = litres;
  request.comment = std::string(kRecoveredPourNote);
  const auto device_id = station::current_device_id(ctx_);
  if (!device_id) return dropped(device_id.error());
  request.device_id = *device_id;
  auto made = ctx_.store().in_transaction([&](SQLite::Database& tx) -> Result<std::string> {
    auto order = DORVANT_TRY(insert_dispenser_order(tx, request, catalogue_line_pricing(), now()));
    const auto line = std::ranges::find_if(order.items, [&](const auto& i) {
      return i.id == order.fueling_order_item_id && i.fueling_order && i.fueling_order->id;
    });
    if (!order.id || line == order.items.end())
      return std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
    line->fueling_order->volume = litres;
    line->fueling_order->amount = litres * request.price;
    DORVANT_TRY(repositories::insert_interval_arming(database::Conn(tx), *line->fueling_order->id, nozzle_id,
                                                     pour.billed, now()));
    DORVANT_TRY(repositories::mark_recovered_pour_order(database::Conn(tx), *order.id, now()));
    DORVANT_TRY(complete_fueling_on(tx, order, catalogue_line_pricing(), stored_product_balance(), now()));
    if (with) DORVANT_TRY(with(database::Conn(tx)));
    return *order.id;
  });
  if (!made) return dropped(made.error());
  kill_point("recovered order made");
  const std::string order_id = *made;
  usecases_logger()->warn(
      "pours found at the pump without an order (addr={}, nozzle={}): its totaliser stands {} past the billed pours, "
      "its last pour shows vol={}; billed at the nozzle's price as order {}",
      addr_, nozzle_id, difference, pour.volume.value_or(0), order_id);
  note_last_pour_billed(nozzle_id, order_id, pour);
  auto order = repositories::find_order_by_id(ctx_.store(), order_id, now());
  if (!order) {
    usecases_logger()->warn("order {} not read back: {}; the till lists it after a restart", order_id,
                            types::fmt_app_error(order.error()));
    return true;
  }
  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*order)});
  emit_fueling_event(ctx_, hub::PourRecovered{nozzle_id, order_id, litres});
  return true;
}

// The totaliser's difference is billed as the order: the reading is all billed, and the pump's
// record of its last pour, should it come again, is that order's.
void FuelingAnswerRun::note_last_pour_billed(const std::string& nozzle_id, const std::string& order_id,
                                             const UnbilledPour& pour) {
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    // The pump's figures of its last pour, when read, are those of a pour the reading counts.
    state.seen_pour_fresh = pour.volume && pour.total;
    if (state.seen_pour_fresh) {
      state.seen_pour = *pour.volume;
      state.seen_pour_at = *pour.total;
      state.seen_pour_bound = true;
    }
    if (pour.total) {
      note_reading_billed(state, *pour.total);
    } else {
      state.billed_total.reset();
      state.unbilled.reset();
    }
  });
  // The record of the pour billed: a numbered one as the pump gave it; on BlueSky and Korvane the
  // display's figures of the last pour (the fuelling read), which it shows until the next pour.
  std::optional<PumpRecordFigures> record;
  if (pour.volume && (pour.record_number || default_pump_))
    record = PumpRecordFigures{pour.record_number.value_or(0), *pour.volume, pour.amount};
  previous_pours(ctx_.app().state).with([&](auto& pours) { pours[nozzle_id] = PreviousPour{order_id, record, false}; });
}

// A totaliser reading of a nozzle that no arming covers, kept as its first: the pours before it
// are not this till's, those after it are found past it. True when it was kept.
bool FuelingAnswerRun::keep_first_reading(const std::string& nozzle_id, std::uint64_t total) {
  const auto kept = [&]() -> Result<bool> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::keep_nozzle_first_reading(database::Conn(lease.db()), nozzle_id, total, now());
  }();
  if (!kept) {
    usecases_logger()->warn("first totaliser reading of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(kept.error()));
    return false;
  }
  if (!*kept) return false;
  usecases_logger()->info("first totaliser reading of nozzle {} kept (addr={}): {}", nozzle_id, addr_, total);
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { note_reading_billed(nozzles[nozzle_id], total); });
  return true;
}

}  // namespace dorvant::usecases
