// The answer path and the trust it puts in a totaliser reading: a reading is the pump's claim,
// believed only when it can be true. It may not stand below what the nozzle's record reached
// (the totaliser only grows; past the protocol's width it is read as having wrapped), nor past
// what the nozzle can pour in the time since the record's newest reading (its flow bound, read
// with the record: its own when set, else kNozzleFlowLitresAMinute). A
// reading that fails is logged, shown to the operator, and changes nothing: no series begins at
// it, no sale is armed at it, nothing is billed from it. Readings that agree with it for
// kTotaliserConfirmReadings answers over kTotaliserConfirmTime confirm it (a counter reset, a
// pump replaced): the first of them then begins a new series of the record, and no pour is
// billed across the two. The doubt (its first reading, the newest that agreed, how many) is kept
// on the record as durably as the readings it doubts, and so is the doubt it took the place of (a
// false answer after the counter was set): a core killed while they stand takes them up where it
// stopped, so a pour keyed while it was down is billed from that first reading.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <SQLiteCpp/Database.h>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"

namespace dorvant::usecases {

std::uint64_t totaliser_flow_bound(std::chrono::nanoseconds elapsed, std::uint32_t litres_a_minute) {
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  const auto hundredths =
      std::uint64_t{litres_a_minute} * 100 * static_cast<std::uint64_t>(seconds + kNozzleFlowSlackSeconds);
  return (hundredths + 59) / 60;
}

TotaliserBelief believe_reading(std::uint64_t raw, std::optional<std::uint64_t> reach, std::uint64_t bound,
                                std::optional<std::uint64_t> width) {
  if (!reach) return {true, raw};
  std::uint64_t value = raw;
  if (width && *width > 0 && raw < *width) {
    // Read modulo its width: the nearest count at or past the reach.
    value = raw + *width * (*reach / *width);
    if (value < *reach) value += *width;
  }
  if (value >= *reach && value - *reach <= bound) return {true, value};
  return {false, raw};
}

namespace {

// A doubt kept on the record, as this process's answer path holds it: its times moved back from
// `seen` by as long as they stand before `at` on the station's clock.
DoubtedTotal taken_up_doubt(const repositories::TotaliserDoubt& kept, types::MonotonicTime seen,
                            const types::UtcTime& at, bool vouched) {
  const auto before = [&](const types::UtcTime& then) {
    return seen - std::max(std::chrono::nanoseconds(0), at - then);
  };
  // Doubted before this process began: the pump was not heard while it was down, unless its
  // figures of its last pour, read since the start, are those kept from before it.
  DoubtedTotal doubt{kept.first_volume, kept.volume,     before(kept.first_seen), before(kept.last_seen),
                     kept.readings,     kept.first_seen, kept.last_seen,          vouched};
  doubt.taken_up = true;
  return doubt;
}

}  // namespace

std::optional<std::uint64_t> FuelingAnswerRun::believed_total(std::uint64_t raw) {
  const std::string nozzle_id = *nozzle_;
  auto found = [&]() -> types::Result<repositories::TotaliserReach> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::find_totaliser_reach(database::Conn(lease.db()), nozzle_id);
  }();
  if (!found) {
    usecases_logger()->warn("totaliser record of nozzle {} not read (addr={}): {}; its reading {} is not taken",
                            nozzle_id, addr_, types::fmt_app_error(found.error()), raw);
    return std::nullopt;
  }
  // Since the nozzle was last read: the record keeps a reading again only when it moved.
  auto since = found->taken_at;
  fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it != nozzles.end() && it->second.believed_at && (!since || *since < *it->second.believed_at))
      since = it->second.believed_at;
  });
  const auto elapsed = since ? now() - *since : std::chrono::nanoseconds(0);
  const auto per_minute = found->flow_litres_per_minute.value_or(kNozzleFlowLitresAMinute);
  const auto width = totaliser_width_of(d());
  // The one rule of a count believed only across the wrap (NozzleState::move_held_across_wrap):
  // it is the base the pump is measured from only while no reading after it shows it false. A
  // series begun at one with no pour (kAcrossTheWrapSource, nothing kept in it since), then a
  // reading short of its place that goes on from the count the series before reached, past it
  // and within what the nozzle could pour since: the reading across the wrap was false (a zero
  // answer after the counter was set just below its wrap), and the pump went on from that count;
  // had the counter stood at that place, it could not read between the two (a stale answer is a
  // count it had, the one before at most). A series begins at that count again, so a pour keyed
  // on it (while the core was down, say) is billed from it, held to the pump's figures of its
  // last pour as any move past the reach; measured from the false count's place, the reading
  // would begin a new series and that pour be lost. A reading past that place goes on from it,
  // as from any count; one at the count before is doubted as any drop, and begins a series there
  // once confirmed.
  if (found->before_wrap && found->reach && !found->doubt) {
    using Reach = repositories::TotaliserReach;
    const auto back = *found->before_wrap;
    const auto place = *found->reach;
    const auto bound = totaliser_flow_bound(elapsed, per_minute);
    const auto from_back = believe_reading(raw, back, bound, width);
    if (from_back.believed && from_back.volume > back && from_back.volume < place) {
      found = ctx_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<Reach> {
        const database::Conn conn(tx);
        DORVANT_TRY(repositories::begin_totaliser_series(conn, nozzle_id, back, now()));
        return repositories::find_totaliser_reach(conn, nozzle_id);
      });
      if (!found) {
        const auto why = types::fmt_app_error(found.error());
        usecases_logger()->warn("totaliser reading of nozzle {} not kept (addr={}): {}", nozzle_id, addr_, why);
        return std::nullopt;
      }
      usecases_logger()->warn(
          "totaliser of nozzle {} reads {}, short of the {} read across the wrap and on from "
          "the {} before it (addr={}): that reading was false; a series begins at {} again",
          nozzle_id, raw, place, back, addr_, back);
      fueling_nozzles(ctx_.app().state).with([&](auto& n) { n[nozzle_id].billed_total.reset(); });
    }
  }
  const auto belief = believe_reading(raw, found->reach, totaliser_flow_bound(elapsed, per_minute), width);
  const auto seen = answer_clock_now();
  const auto at = now();
  // The doubt the reading is held to: this process's, else the one the record kept (a core started
  // again takes it up, its times as far back on this process's clock as they stand on the
  // station's), with the doubt it took the place of. Agreeing: on from its newest agreeing reading
  // by no more than the nozzle could pour since, read across the wrap of the protocol's width.
  bool vouched = false;
  auto [pending, superseded] = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    // Taken up before the start's check of the pump's figures has answered, it is held as heard
    // until that check tells otherwise: a move after it is held to those figures, which show any
    // pour keyed while the core was away.
    if (it != nozzles.end())
      vouched = it->second.gap_vouched || (it->second.pour_check_due && !it->second.pour_check_for_sale);
    return it == nozzles.end() ? std::pair<std::optional<DoubtedTotal>, std::optional<DoubtedTotal>>{}
                               : std::pair{it->second.doubted_total, it->second.superseded_doubt};
  });
  if (!pending && found->doubt) {
    pending = taken_up_doubt(*found->doubt, seen, at, vouched);
    superseded = found->superseded_doubt ? std::optional(taken_up_doubt(*found->superseded_doubt, seen, at, vouched))
                                         : std::nullopt;
  }
  const auto agreeing_with = [&](const DoubtedTotal& doubt) {
    return believe_reading(raw, doubt.volume, totaliser_flow_bound(seen - doubt.last_seen, per_minute), width);
  };
  auto agrees = pending ? agreeing_with(*pending) : TotaliserBelief{};
  // A count doubted past the record's reach that the reading goes on from takes it, even where
  // the reading could be a pour from the reach: the doubted count stood there already, when no
  // pour could have reached it (a counter set just below its wrap, read past it after a pour).
  // A doubted drop (a stale or zero answer) is refuted by a reading past the reach. The first
  // doubted reading is as the pump sent it: held to the reach within the width.
  // A count the record's series read through before it read on past the wrap (the series begun
  // below the width at or under it, its reach past the width) is a stale answer from before the
  // wrap, behind the reach: not past it, though it stands past the reach's place within the width.
  const auto past_reach = [&](const DoubtedTotal& doubt) {
    if (!found->reach) return false;
    if (!width || *width == 0) return doubt.first_volume > *found->reach;
    const bool read_through = found->series_begun && *found->series_begun < *width && *found->reach >= *width &&
                              doubt.first_volume >= *found->series_begun && doubt.first_volume < *width;
    return !read_through && doubt.first_volume > *found->reach % *width;
  };
  // So does a count doubted past the reach before another doubted answer took its place (a false
  // answer between the counter's set and the readings after it, or false answers that agree with
  // each other): wrong answers do not make the record forget the count the pump claimed before
  // them, nor does a restart between the two (the record keeps it behind its doubt). The doubt
  // it takes the place of again is kept behind it in turn (a false answer before the counter's
  // set, or the false answer repeated after it).
  std::optional<DoubtedTotal> displaced;
  if (!agrees.believed && superseded && past_reach(*superseded)) {
    if (const auto earlier = agreeing_with(*superseded); earlier.believed) {
      displaced = pending;
      pending = superseded;
      agrees = earlier;
    }
  }
  // The pump's figures of its last pour where no order's pour ran, as this process read them.
  const auto idle_pour_figures = [&] {
    return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(nozzle_id);
      if (it == nozzles.end()) return std::optional<std::uint32_t>();
      if (it->second.unbilled && it->second.unbilled->volume) return it->second.unbilled->volume;
      if (it->second.doubt_figures) return it->second.doubt_figures;
      return it->second.seen_pour_fresh ? it->second.seen_pour : std::nullopt;
    });
  };
  // Figures of a pour since the newest billed one (not that pour's own volume, nor empty).
  const auto figures_of_a_later_pour = [&](std::uint32_t figures) {
    if (figures == 0) return false;
    const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
      return repositories::find_nozzle_last_pour(conn, nozzle_id);
    });
    return last && !(*last && (*last)->volume == figures);
  };
  // The doubt stands as `pending` now holds it, with the one behind it: no reading is current
  // until one is believed again, and the totaliser is asked again soon.
  const auto keep_doubt_standing = [&] {
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[nozzle_id];
      state.doubted_total = pending;
      state.superseded_doubt = superseded;
      hold_reading_undecided(state);
      if (state.armed) state.armed->unheard_checks = std::max(state.armed->unheard_checks, kNozzleAnswerStatuses - 3);
    });
  };
  // A reading that goes on from the doubt and from the count doubted past the reach behind it alike
  // (a counter set, then a false answer a little below it: the set count less the pump's last pour,
  // answered stale on the set counter), each within what the nozzle could pour since. The readings
  // alone cannot tell which count the pump went on from; the pump's figures of its last pour can.
  // Where they are the move from the one behind and not from this one, and are a pour since the
  // newest billed one, the count behind is taken up again (the false answer kept behind it): begun
  // at the false answer, the series would bill the pour before the set once more. A pump that gives
  // them idle (or on the fuelling read: BlueSky, Korvane) is asked for them first, kRecordAsks
  // times at most, a reading apart, the doubt standing meanwhile. Figures that part neither (none
  // given, several pours since) leave it as it stands.
  const bool display_figures = default_pump_ && entry_ && d().port;
  const auto ask_figures = [&](DoubtedTotal& doubt) {
    ++doubt.figures_asks;
    if (display_figures) {
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { nozzles[nozzle_id].doubt_figures_asked = true; });
    }
    keep_doubt_standing();
    send_to(nozzle_id, {display_figures ? K::ReadFueling : K::ReadTransaction});
  };
  // The move of a reading on from a doubt's first reading, if it goes on from it.
  const auto moved_from = [](const TotaliserBelief& reading, const DoubtedTotal& doubt) {
    return reading.volume >= doubt.first_volume ? std::optional(reading.volume - doubt.first_volume) : std::nullopt;
  };
  // The doubt behind takes up the pending one's place where the pump's last pour (`figures`) is the
  // move from it alone (the rules below): the pending one is kept behind it.
  const auto take_up = [&](const TotaliserBelief& earlier) {
    displaced = pending;
    pending = superseded;
    agrees = earlier;
  };
  const auto take_up_earlier = [&](const TotaliserBelief& earlier, std::uint64_t figures) {
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, on from the doubted {} and from the {} doubted before it (addr={}): the "
        "pump's last pour of {} is the move from the earlier one, taken up again",
        nozzle_id, raw, pending->first_volume, superseded->first_volume, addr_, figures);
    take_up(earlier);
  };
  // The pump's figures of its last pour asked for as a doubted drop took an earlier one's place.
  const auto drop_figures = [&] {
    return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(nozzle_id);
      return it == nozzles.end() ? std::optional<std::uint32_t>() : it->second.drop_figures;
    });
  };
  // A reading that goes on from a doubted drop kept behind the doubt (an absurd or stale answer
  // took its place, with the core up or after a start), not from the doubt, and not believed by
  // the reach, by just the pump's figures of a pour since the newest billed one: that pour was
  // keyed on the dropped count, which is the counter's. The drop is taken up again (the answer kept
  // behind it), and the pour is billed from it once the count is confirmed. Begun at this reading,
  // the series would lose that pour. A pump that gives the figures idle (or on the fuelling read)
  // is asked for them first where none that tell are read yet, kRecordAsks times at most, a
  // reading apart, the doubt standing meanwhile; without them the reading is taken as before.
  if (!agrees.believed && !belief.believed && pending && superseded && !past_reach(*superseded)) {
    const auto earlier = agreeing_with(*superseded);
    const auto move = earlier.believed ? moved_from(earlier, *superseded) : std::nullopt;
    if (move && *move > 0) {
      const auto asked = drop_figures();
      const auto shown = asked ? asked : idle_pour_figures();
      const bool telling = shown && figures_of_a_later_pour(*shown);
      if (!telling && pending->figures_asks < kRecordAsks && (last_pour_figures_idle() || display_figures)) {
        ask_figures(*pending);
        usecases_logger()->warn(
            "totaliser of nozzle {} reads {}, on from the {} doubted before the doubted {} (addr={}): the pump's "
            "figures of its last pour are asked for before the reading is taken",
            nozzle_id, raw, superseded->first_volume, pending->first_volume, addr_);
        return std::nullopt;
      }
      if (telling && *move == *shown) {
        usecases_logger()->warn(
            "totaliser of nozzle {} reads {}, on from the {} doubted before the doubted {} by the pump's last pour "
            "of {} (addr={}): that pour was keyed on the earlier count, taken up again",
            nozzle_id, raw, superseded->first_volume, pending->first_volume, *shown, addr_);
        take_up(earlier);
      }
    }
  }
  if (agrees.believed && !displaced && superseded && past_reach(*superseded)) {
    const auto earlier = agreeing_with(*superseded);
    const auto figures = earlier.believed ? idle_pour_figures() : std::nullopt;
    const bool telling = figures && figures_of_a_later_pour(*figures);
    if (earlier.believed && !telling && pending->figures_asks < kRecordAsks &&
        (last_pour_figures_idle() || display_figures)) {
      ask_figures(*pending);
      usecases_logger()->warn(
          "totaliser of nozzle {} reads {}, on from the doubted {} and from the {} doubted before it (addr={}): the "
          "pump's figures of its last pour are asked for before the reading is taken",
          nozzle_id, raw, pending->first_volume, superseded->first_volume, addr_);
      return std::nullopt;
    }
    if (telling && moved_from(earlier, *superseded) == *figures && moved_from(agrees, *pending) != *figures) {
      take_up_earlier(earlier, *figures);
    } else if (!telling && earlier.believed && moved_from(earlier, *superseded) == 0) {
      // The reading back at the very count doubted behind, the move up to it from this doubt's
      // first reading the newest billed pour's volume, the pump's figures showing no pour since
      // (that pour's, or none given): this doubt is the stale answer of the set count (its count
      // before that pour), nothing was poured since. Begun at it, the series would bill the pour
      // before the set once more. (A counter set again to just that count and a pour keyed on it
      // of just that volume would read so too; the pump's figures would be alike as well.)
      const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
        return repositories::find_nozzle_last_pour(conn, nozzle_id);
      });
      const auto billed = last && *last ? std::optional((*last)->volume) : std::nullopt;
      if (billed && *billed > 0 && moved_from(agrees, *pending) == *billed) {
        usecases_logger()->warn(
            "totaliser of nozzle {} reads {}, back at the {} doubted before the doubted {} (addr={}): that one is "
            "the count less the newest billed pour of {}, a stale answer; the earlier one is taken up again",
            nozzle_id, raw, superseded->first_volume, pending->first_volume, addr_, *billed);
        take_up(earlier);
      }
    }
  }
  // Two doubted drops read the same way: a reading that goes on from a doubted drop and from the
  // doubted drop it took the place of (kept behind it), each within what the nozzle could pour
  // since. A counter reset (the earlier drop), a pour keyed unseen on it (in a silence, or begun
  // and ended between two polls), then a false zero answer, reads just as a true reset to zero
  // after the earlier drop and a pour keyed unseen after it: the line heard throughout, no status
  // showing either pour, the readings and the pours billed since each doubt the same. The pump's
  // figures of its last pour part them, read after the newer doubt's first reading (asked for as
  // it took the earlier one's place: below). The invariant: the series begins at the count the
  // pump went on from, so the pour keyed unseen is billed once, as what it poured. Figures that are
  // a pour since the newest billed one and the move from the earlier doubt, not from the newer one,
  // are that pour keyed on the earlier count: the earlier is taken up again (the newer kept behind
  // it); begun at the zero, the series would bill the move from it, more than was poured. Figures
  // that part neither leave it as it stands: none read since the newer doubt (a pump that gives
  // none idle, a core started again), the newest billed pour's (no pour ended since they were
  // read: a true reset to zero before the pour keyed on it), or the move from both or from neither
  // (several pours since). Read again later, a true reset's figures are the move from zero, and
  // it stands.
  if (agrees.believed && !displaced && superseded && !past_reach(*superseded) && !past_reach(*pending)) {
    const auto earlier = agreeing_with(*superseded);
    const auto figures = drop_figures();
    if (earlier.believed && figures && moved_from(earlier, *superseded) == *figures &&
        moved_from(agrees, *pending) != *figures && figures_of_a_later_pour(*figures))
      take_up_earlier(earlier, *figures);
  }
  // A reading behind the doubt's newest agreeing one, at or past its first (the count it went on
  // from), is an answer lagging behind a pour the doubted count has already shown: it is no other
  // count, and neither takes the doubt's place nor counts for it. (Taking its place, the count
  // confirmed would begin at the lagging reading, and a pour keyed between the doubt's first
  // reading and it would be lost.) A counter truly set back into that span answers it on: once the
  // doubt has had such readings alone for kTotaliserConfirmTime, they are taken as before (but
  // behind a reading across the wrap: below). Read in the doubt's span: past the width
  // where its newest agreeing reading went across the wrap since its first (a pour across it, or a
  // zero answer read so).
  const auto in_span = [&](const DoubtedTotal& doubt) {
    std::uint64_t at = raw;
    if (width && *width > 0 && doubt.volume >= *width && raw < doubt.first_volume) at += *width;
    return at >= doubt.first_volume && at < doubt.volume;
  };
  // So is a reading at the very count the record reached, in the span of a count doubted past the
  // reach whose readings went across the wrap: a zero answer where the record stands at 0, or the
  // count before the set, read across the wrap, stands behind the count the pump went on to from
  // the set one. The reach believing it (no move) does not refute the doubt, for as long as such
  // readings alone stand behind it (then they are taken as before): taken as refuting, the doubt
  // would be forgotten and the next true reading billed from the reach, the pour keyed on the set
  // count losing all of it before the wrap.
  const bool at_reach_behind =
      belief.believed && found->reach && belief.volume == *found->reach && pending && past_reach(*pending);
  if (!agrees.believed && (!belief.believed || at_reach_behind) && pending && in_span(*pending) &&
      seen - pending->lagging_since.value_or(seen) < kTotaliserConfirmTime) {
    if (!pending->lagging_since) pending->lagging_since = seen;
    keep_doubt_standing();
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, behind the {} the doubted count went on to (addr={}): an answer lagging "
        "behind a pour, which changes nothing",
        nozzle_id, raw, pending->volume, addr_);
    return std::nullopt;
  }
  // Such readings alone for kTotaliserConfirmTime behind a doubt whose newest agreeing reading went
  // across the wrap, on from its first reading by at least the pump's figures of its last pour read
  // by this process where no order's pour ran (not the newest billed pour's): no answer lags so
  // long, the reading across the wrap was false (a zero answer, read across the wrap of a count set
  // just below it, agrees with that count), and the pump shows a pour that moved the count on from
  // the set one (keyed while the core was down; the last of several, its figures short of the
  // move). The doubt goes on from its first reading with them, so those pours are billed from it,
  // and the move is held to those figures once the count is confirmed. Taken as before, the series
  // would begin at the readings and the pour the figures show would go unbilled, though nothing
  // billed explains them. Without such figures the readings may be the counter set once more into
  // that span, and they are taken as before (a pump that gives no figures idle loses such a pour
  // still). A pump that gives them on an idle nozzle, none read since the start, is asked for them
  // first (kRecordAsks times at most, a reading apart), the doubt standing meanwhile: the decision
  // waits for what they show, and without them is taken as before.
  if (!agrees.believed && !belief.believed && pending && pending->lagging_since && width && *width > 0 &&
      pending->volume >= *width && in_span(*pending)) {
    const auto from_first = believe_reading(raw, pending->first_volume,
                                            totaliser_flow_bound(seen - pending->first_seen, per_minute), width);
    const auto figures = idle_pour_figures();
    // BlueSky and Korvane give them on the fuelling read, asked for this alone (an idle nozzle's
    // fuelling read is otherwise no figures of a pour to take).
    if (from_first.believed && !figures && pending->figures_asks < kRecordAsks &&
        (last_pour_figures_idle() || display_figures)) {
      ask_figures(*pending);
      usecases_logger()->warn(
          "totaliser of nozzle {} stands at {}, behind the {} the doubted count went on to and on from its first "
          "reading {} (addr={}): the pump's figures of its last pour are asked for before the readings are taken",
          nozzle_id, raw, pending->volume, pending->first_volume, addr_);
      return std::nullopt;
    }
    const bool figures_show_it = from_first.believed && figures &&
                                 from_first.volume - pending->first_volume >= *figures &&
                                 figures_of_a_later_pour(*figures);
    if (figures_show_it) {
      usecases_logger()->warn(
          "totaliser of nozzle {} stands at {}, behind the {} the doubted count went on to and on from its first "
          "reading {} by no less than the pump's last pour of {} (addr={}): the readings after that first one are "
          "taken as false, and the doubt goes on from it",
          nozzle_id, raw, pending->volume, pending->first_volume, *figures, addr_);
      agrees = from_first;
      pending->stepped_back = true;
    }
  }
  const bool doubt_takes_it = agrees.believed && past_reach(*pending);
  // A count doubted past the reach is refuted by two readings in a row that the reach believes,
  // not by one: a false answer (a zero, a stale count) may be the very count the record reached,
  // and the readings after it go on from the doubted count (the counter set, pours keyed on it
  // while the core was down). The first changes nothing, and no sale is armed at it. Where the
  // pump went unheard since the count was doubted (the line silent, or the core away: a doubt
  // taken up from the record), false answers may come in a row, each the very count the record
  // reached, before the readings go on from the doubted count past a pour keyed meanwhile: such
  // readings refute it only once they have stood kTotaliserConfirmTime, as long as a count takes
  // to be confirmed. A reading the reach believes that moves from it refutes as before.
  if (belief.believed && !doubt_takes_it && pending && past_reach(*pending)) {
    const bool at_reach = found->reach && belief.volume == *found->reach;
    const bool unheard = pending->taken_up || !pending->heard;
    const bool first = pending->refuting == 0;
    if (first || (unheard && at_reach && seen - pending->refuting_since.value_or(seen) < kTotaliserConfirmTime)) {
      if (first) pending->refuting_since = seen;
      ++pending->refuting;
      keep_doubt_standing();
      usecases_logger()->warn(
          "totaliser of nozzle {} reads {}, away from the doubted {} (its record reached {}, addr={}): the doubt "
          "stands until a further reading refutes or confirms it",
          nozzle_id, raw, pending->volume, found->reach.value_or(0), addr_);
      return std::nullopt;
    }
  }
  if (belief.believed && !doubt_takes_it) {
    // Past the reach while a doubt past it, heard through, stood: the doubted count may have been
    // the counter's, set once more to this one; the unbilled check holds the move to the pump's
    // figures. A doubted drop (a stale or lagging answer) then a reading past the reach is what a
    // pour ended after answers that lag behind it reads as: no set. Not a drop further below the
    // reach than the nozzle could pour in the time the bound allows: no answer lags that far
    // behind a pour, so the counter was reset, and may have been set again to this count.
    const auto far_below = [&](const DoubtedTotal& doubt) {
      if (!found->reach) return false;
      const auto reach = width && *width > 0 ? *found->reach % *width : *found->reach;
      return doubt.first_volume < reach && reach - doubt.first_volume > totaliser_flow_bound(elapsed, per_minute);
    };
    const bool past_doubt = pending && pending->heard && (past_reach(*pending) || far_below(*pending)) &&
                            found->reach && belief.volume > *found->reach;
    // Past the reach only across the wrap: the pump sent a count below the one the record reached,
    // which is what a zero or a stale answer from before the counter was set near its wrap sends
    // too, and it lands within the flow bound. The unbilled check holds that move to the pump's
    // figures as well; a pour across the wrap shows in them.
    const bool across_wrap = width && *width > 0 && found->reach && belief.volume / *width > *found->reach / *width;
    // Past the reach before the pump's figures of its last pour, to be read again after a silence or
    // the core's start, have answered: the move may be the counter set while the line was silent or
    // the core away (a doubt claimed before it not heard through), as it may be a pour keyed then.
    // The unbilled check holds it to the figures once they come: the same as before, no pour moved
    // it; others let it go (check_last_pour_figures).
    const bool moved = found->reach && belief.volume > *found->reach;
    const bool figures_idle = last_pour_figures_idle();
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[nozzle_id];
      state.doubted_total.reset();
      state.superseded_doubt.reset();
      state.drop_figures_asked = false;
      state.drop_figures.reset();
      state.believed_at = now();
      // A drop refuted by a reading past the reach: kept for a pour found begun below the billed
      // reading (drop_begun_pours) until a reading is found all billed. Not across the wrap.
      const bool unwrapped = found->reach && (!width || *width == 0 || *found->reach < *width);
      if (pending && unwrapped && pending->first_volume < *found->reach && belief.volume > *found->reach) {
        const auto& after = pending->silence_pours;
        state.refuted_drop = NozzleState::RefutedDrop{pending->first_volume, *found->reach, after};
      }
      // A pump whose figures are not read idle holds a move after a gap to those the unbilled
      // check reads (NozzleState::move_held_after_gap), as a move past a doubt is held.
      if (past_doubt || across_wrap || (moved && !figures_idle && state.move_held_after_gap)) {
        state.move_held_to_figures = belief.volume;
        state.move_held_for_check = false;
        state.move_held_across_wrap = across_wrap;
      } else if (moved && figures_idle && state.pour_check_due && !state.pour_check_for_sale) {
        state.move_held_to_figures = belief.volume;
        state.move_held_for_check = true;
        state.move_held_across_wrap = false;
      }
    });
    // The reading refutes the doubt kept on the record.
    if (found->doubt) forget_doubt(nozzle_id);
    return belief.volume;
  }
  int agreeing = 0;
  const std::uint64_t value = agrees.believed ? agrees.volume : raw;  // past the width when it wrapped since
  std::optional<std::uint64_t> confirmed;                             // the first of the agreeing readings
  DoubtedTotal doubt;                                                 // the doubt as it stands after the reading
  std::optional<DoubtedTotal> behind;                                 // and the one kept behind it
  const bool figures_idle_now = last_pour_figures_idle();
  bool ask_drop_figures = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    auto& doubted = state.doubted_total;
    // The doubt this reading does not agree with is kept behind the new one (see superseded_doubt);
    // one the reading agrees with keeps the doubt behind it, and the two change places when the
    // reading takes up the one behind.
    state.superseded_doubt = !agrees.believed ? pending : displaced ? displaced : superseded;
    doubted = agrees.believed ? pending : std::nullopt;
    if (!doubted) {
      doubted = DoubtedTotal{raw, raw, seen, seen, 0, at, at};
      // A doubted drop taking an earlier one's place: the pump's figures of its last pour are asked
      // for now, to part the two once a reading goes on from both (above). The next pour may begin
      // as soon as that reading, before any ask then could answer.
      ask_drop_figures = state.superseded_doubt && !past_reach(*state.superseded_doubt) && !past_reach(*doubted) &&
                         (figures_idle_now || display_figures);
      if (ask_drop_figures) {
        state.drop_figures_asked = true;
        state.drop_figures.reset();
      }
    }
    doubted->refuting = 0;
    doubted->refuting_since.reset();
    doubted->lagging_since.reset();
    doubted->volume = value;
    doubted->last_seen = seen;
    doubted->last_at = at;
    agreeing = ++doubted->readings;
    if (agreeing >= kTotaliserConfirmReadings && seen - doubted->first_seen >= kTotaliserConfirmTime) {
      confirmed = doubted->first_volume;
      doubt = *doubted;
      doubted.reset();
      state.superseded_doubt.reset();
      state.drop_figures_asked = false;
      state.drop_figures.reset();
      return;
    }
    doubt = *doubted;
    behind = state.superseded_doubt;
    // No sale is armed at the reading before it while the pump claims another count: the last
    // believed reading is not current until a reading is believed again (or this one confirmed).
    // Asked again soon: the next readings confirm it or show it was wrong.
    hold_reading_undecided(state);
    if (state.armed) state.armed->unheard_checks = std::max(state.armed->unheard_checks, kNozzleAnswerStatuses - 3);
  });
  if (!confirmed) {
    // Kept on the record before it is told: a core killed from here on takes it up again, and a
    // pour keyed meanwhile is billed from its first reading once it is confirmed.
    const auto kept = [&]() -> types::Result<void> {
      auto lease = DORVANT_TRY(ctx_.store().acquire());
      const auto kept_of = [](const DoubtedTotal& d) {
        return repositories::TotaliserDoubt{d.first_volume, d.volume, d.readings, d.first_at, d.last_at};
      };
      return repositories::save_totaliser_doubt(database::Conn(lease.db()), nozzle_id, kept_of(doubt),
                                                behind ? std::optional(kept_of(*behind)) : std::nullopt);
    }();
    if (!kept) {
      usecases_logger()->warn("doubted totaliser reading {} of nozzle {} not kept (addr={}): {}", raw, nozzle_id, addr_,
                              types::fmt_app_error(kept.error()));
    } else {
      kill_point("totaliser reading doubted");
    }
    if (ask_drop_figures) {
      send_to(nozzle_id, {display_figures ? K::ReadFueling : K::ReadTransaction});
      usecases_logger()->warn(
          "totaliser of nozzle {} reads {}, below the {} doubted before it (addr={}): the pump's figures of its last "
          "pour are asked for",
          nozzle_id, raw, behind ? behind->first_volume : 0, addr_);
    }
    if (agreeing == 1) {
      usecases_logger()->warn(
          "totaliser of nozzle {} reads {}, which it cannot (its record reached {}, addr={}): the reading is not "
          "believed until further readings confirm it, and nothing is billed from it",
          nozzle_id, raw, found->reach.value_or(0), addr_);
      emit_fueling_event(ctx_, records::hub::TotaliserDoubted{nozzle_id, std::to_string(raw),
                                                              std::to_string(found->reach.value_or(0))});
    }
    return std::nullopt;
  }
  // A counter reset or a new pump: the record's next series begins at the first of the readings
  // that agreed, so a pour since it is billed against it; nothing is billed across the two. The
  // doubt leaves the record with it. The open orders of the nozzle are armed again at it in the
  // same transaction (see rearm_open_orders), and so in memory (rebase_armed_order).
  // A pour billed while the count was doubted (adopted as it ran) was poured on the new count: the
  // series begins past it.
  const std::uint64_t first_doubted = *confirmed;
  const auto begun =
      ctx_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<repositories::TotaliserReading> {
        const database::Conn conn(tx);
        const auto billed_since = DORVANT_TRY(repositories::find_nozzle_billed_since(conn, nozzle_id, doubt.first_at));
        confirmed = std::min(first_doubted + billed_since, value);
        // Those of them begun after the count was first read were poured wholly on it: confirmed by
        // readings short of them (answers of the count from before them, given again: stale, or
        // lagging behind them), the series still begins past them, as the pump stands there at
        // least. Begun at such a reading, the next true one would bill them again. (A sale armed
        // before, its pour across the counter's new start, is bounded by the readings' move.)
        const auto begun_since =
            DORVANT_TRY(repositories::find_nozzle_billed_since(conn, nozzle_id, doubt.first_at, true));
        confirmed = std::max(*confirmed, first_doubted + begun_since);
        // Begun past the pours billed while the count was doubted (billed from their own figures, on
        // a record short of the pump's count): they are the new series' own pours, and a move past
        // it is a pour keyed unheard before them (in a silence, or while the core was down).
        const auto source =
            *confirmed > first_doubted ? repositories::kConfirmedPastPoursSource : std::string_view("confirmed");
        auto reading =
            DORVANT_TRY(repositories::record_totaliser_reading(conn, nozzle_id, *confirmed, source, now(), true));
        DORVANT_TRY(repositories::drop_totaliser_doubt(conn, nozzle_id));
        return reading;
      });
  if (!begun) {
    usecases_logger()->warn("totaliser reading of nozzle {} not kept (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(begun.error()));
    return std::nullopt;
  }
  usecases_logger()->warn(
      "totaliser of nozzle {} read {} and on, away from the {} its record reached (addr={}): taken as a counter "
      "reset or a new pump; a new series of readings begins at {}, and no pour is billed across it",
      nozzle_id, raw, found->reach.value_or(0), addr_, *confirmed);
  const bool figures_idle = last_pour_figures_idle();
  // The confirming reading on from the new series' first only across the wrap: as a move past the
  // reach across it (below), it may be a zero answer, the set count the pump's.
  const bool across_wrap = width && *width > 0 && value / *width > *confirmed / *width;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    state.billed_total.reset();
    state.unbilled = unbilled_keeping_figures(state.unbilled);
    forget_seen_pour_count(state);
    state.believed_at = now();
    if (state.armed && state.armed->armed_total) state.armed->armed_total = *confirmed;
    // The readings went on past the first of them while the line was heard: a pour keyed then
    // shows in the pump's figures of its last pour, and the move is held to them as one past a
    // doubt heard through (the counter set once more, a little on, reads the same).
    // So is a move past a doubt that went on from its first reading after its newer ones were given up.
    // On a pump whose figures are not read idle, a move after a gap is held so too.
    if (value > *confirmed && (doubt.heard || doubt.stepped_back || (!figures_idle && state.move_held_after_gap))) {
      state.move_held_to_figures = value;
      state.move_held_for_check = false;
      state.move_held_across_wrap = across_wrap;
    } else if (value > *confirmed && figures_idle && state.pour_check_due && !state.pour_check_for_sale) {
      // Not heard through, the pump's figures still to be read after the silence or the start: held
      // to them until they tell (as a move past the reach is, above).
      state.move_held_to_figures = value;
      state.move_held_for_check = true;
      state.move_held_across_wrap = across_wrap;
    }
  });
  rebase_armed_order(*confirmed);
  series_first_ = *confirmed;
  if (value < *confirmed) {
    // The confirming reading stands behind the pours billed while the count was doubted: no count
    // of the pump now. Nothing is believed from it; the next reading is held against the series.
    usecases_logger()->warn(
        "totaliser of nozzle {} reads {}, behind the {} billed since its new count was first read (addr={}): an "
        "answer lagging behind those pours; the new series begins past them, at {}",
        nozzle_id, raw, *confirmed - first_doubted, addr_, *confirmed);
    return std::nullopt;
  }
  return value;
}

// The doubt kept on the nozzle's record is gone: refuted by a reading believed.
void FuelingAnswerRun::forget_doubt(const std::string& nozzle_id) {
  const auto dropped = [&]() -> types::Result<void> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::drop_totaliser_doubt(database::Conn(lease.db()), nozzle_id);
  }();
  if (!dropped) {
    usecases_logger()->warn("doubted totaliser reading of nozzle {} not taken off its record (addr={}): {}", nozzle_id,
                            addr_, types::fmt_app_error(dropped.error()));
  }
}

// A pour is measured on the totaliser within one series only: the order armed on the nozzle
// before its counter began again has its pour counted from the new series' first reading, never
// across the two (its arming stood on the old count; the interval to a reading of the new one is
// no pour). So a read-back, an inquiry into a preset, or a pour whose end went unheard holds its
// figures against `first`, as the record does (rearm_open_orders) for a restart to find.
void FuelingAnswerRun::rebase_armed_order(std::uint64_t first) {
  if (!entry_) return;
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  if (!nozzle) return;
  const std::string order_id = *nozzle->fueling_order_id;
  restored_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(order_id);
    if (it == pours.end() || !it->second.armed_total) return;
    it->second.armed_total = first;
    it->second.total_now.reset();
    it->second.total_doubted = false;
  });
  unheard_ends(ctx_.app().state).with([&](auto& ends) {
    if (const auto it = ends.find(order_id); it != ends.end()) {
      it->second.armed_total = first;
      it->second.total_now.reset();
    }
  });
}

}  // namespace dorvant::usecases
