// The answer path and the pump's records: a record of a finished pour closes its order's pour,
// and the last pour that ended on each nozzle tells a record or a reading of the previous pour
// from one of the next order's.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <memory>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"

namespace dorvant::usecases {

namespace {

namespace bs = records::bs;
namespace hub = records::hub;

}  // namespace

std::optional<std::string> FuelingAnswerRun::nozzle_linked_to(const std::string& order_id) {
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.fueling_order_id == order_id; });
  return n != d().nozzles.end() ? n->id : std::nullopt;
}

// The pump delivers (or pauses) on the answering nozzle, else on the only linked one: once that
// is for an order other than the previous pour's, its readings and its record are the new pour's.
// An order whose preset has not gone is no pour's owner: the pump cannot pour it before it has its
// preset, so a delivery shown meanwhile is a pour nobody sold (or an answer from before), and
// shows only that a pour came after the previous one. Nor, on a pump that pours a sale only on the
// station's start, one whose start has not gone out (pour_before_the_start, and for a pour open
// across a restart restored_start_unsent).
void FuelingAnswerRun::note_pour_shown() {
  const auto* linked = nozzle_ ? nullptr : open_fueling_nozzle(d(), std::nullopt);
  const auto nozzle_id = nozzle_ ? nozzle_ : (linked ? linked->id : std::nullopt);
  if (!nozzle_id) return;
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_id; });
  auto link = n != d().nozzles.end() ? n->fueling_order_id : std::nullopt;
  if (link && (preset_unsent(*link) || pour_before_the_start(*nozzle_id, *link) || restored_start_unsent(*link)))
    link.reset();
  previous_pours(ctx_.app().state).with([&](auto& pours) {
    const auto it = pours.find(*nozzle_id);
    if (it != pours.end() && it->second.order_id != link) it->second.next_pour_shown = true;
  });
}

// A pour closed from a tick: its record is still to come. On a pump that keeps no record of its own
// (BlueSky, Korvane) the display's figures it closed at (`shown`, as the pump gave them) are its
// record: the fuelling read gives them again until the pump pours once more. On the others their
// volume is kept as the least the record of that pour can show (PreviousPour::closed_at_volume).
void FuelingAnswerRun::note_pour_closed(const std::optional<std::string>& nozzle_id, const std::string& order_id,
                                        std::optional<PumpRecordFigures> shown) {
  if (!nozzle_id) return;
  const auto closed_at = shown ? std::optional(shown->volume) : std::nullopt;
  if (!default_pump_) shown.reset();
  previous_pours(ctx_.app().state).with([&](auto& pours) {
    auto& pour = pours[*nozzle_id];
    if (pour.order_id != order_id) {
      pour = PreviousPour{order_id, shown, false, closed_at};
    } else {
      if (shown) pour.record = shown;
      if (closed_at) pour.closed_at_volume = closed_at;
    }
  });
}

// A record reaching the order `order_id` whose pour was closed from the pump's running figures of
// it, showing fewer litres than they did. A pour never shows less at its end than while it ran, so
// the record is a later pour's (one keyed after the sale's while the line answered late, the
// record read first being that one), never the sale's own: the sale keeps the figures it closed
// at, and the record is forgotten as the last pour's, so the totaliser finds that pour unbilled and
// it is billed as one nobody sold. The invariant: a pour closed from what the pump showed of it is
// never billed less than that.
bool FuelingAnswerRun::record_short_of_shown_close(const std::string& nozzle_id, const std::string& order_id,
                                                   const PumpRecordFigures& figures) {
  if (!pour_closed(order_id)) return false;
  const auto closed_at = previous_pours(ctx_.app().state).with([&](auto& pours) -> std::optional<std::uint32_t> {
    const auto it = pours.find(nozzle_id);
    if (it == pours.end() || it->second.order_id != order_id || !it->second.closed_at_volume ||
        figures.volume >= *it->second.closed_at_volume)
      return std::nullopt;
    const auto at = it->second.closed_at_volume;
    it->second = PreviousPour{std::nullopt, figures, false};
    return at;
  });
  if (!closed_at) return false;
  usecases_logger()->warn(
      "transaction data not taken for order {} (addr={}, snr={}, vol={}, amount={}): its pour closed at {} as the "
      "pump showed it running, and the record is a later pour's",
      order_id, addr_, figures.snr, figures.volume, figures.amount, *closed_at);
  return true;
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
// The first record read since a pour closed with none of its own (from the pump's figures or its
// totaliser) is taken for that pour's, unless its number says it is a later pour's
// (record_numbered_past_closed_pour).
bool FuelingAnswerRun::note_unclaimed_record(const PumpRecordFigures& figures) {
  if (!nozzle_) return false;
  const std::string nozzle_id = *nozzle_;
  const bool awaited = previous_pours(ctx_.app().state).with([&](const auto& pours) {
    const auto it = pours.find(nozzle_id);
    if (it == pours.end()) return false;
    const auto& pour = it->second;
    return !pour.record && !pour.next_pour_shown && pour.order_id.has_value();
  });
  const bool later = awaited && record_numbered_past_closed_pour(nozzle_id, figures);
  return previous_pours(ctx_.app().state).with([&](auto& pours) {
    auto& pour = pours[nozzle_id];
    if (pour.record == figures) return false;
    if (!later && !pour.record && !pour.next_pour_shown && pour.order_id) {
      pour.record = figures;
      return false;
    }
    pour = PreviousPour{std::nullopt, figures, false};
    return true;
  });
}

// A numbered record (Sanki), the first read since the newest billed pour closed with none of its
// own, of another volume than that pour. The pump numbers each pour it makes in turn, and a counter
// set numbers nothing. Where the record kept before that pour is the one billed just before it, and
// that pour is one pour on the pump (a sale, or one seen as it ran: no order recovered from the
// totaliser; find_nozzle_record_before_newest_pour), that pour's own record is numbered next after
// the kept one; a record numbered two or more past it is a pour's made since the newest billed one
// (the last of those keyed in a silence, say, or while the core was away), never that pour's. True
// where the number shows so. The rule: a record is taken for a pour closed without one only where
// its number may be that pour's; one the number shows later is a pour nobody billed, and the move
// past the billed reading goes on to its figures as any such record's (on_unbilled_figures), so
// pours keyed unseen are billed and a counter set with no pour since still reads as none (its
// record the newest billed pour's own, by number and volume). A number half the pump's numbers past
// the kept one or more is taken for an answer of an older record, not for pours since.
bool FuelingAnswerRun::record_numbered_past_closed_pour(const std::string& nozzle_id,
                                                        const PumpRecordFigures& figures) {
  const auto since = records_since_pour_before_newest(nozzle_id, figures);
  if (!since || *since < 2 || *since >= kSankiRecordNumbers / 2) return false;
  usecases_logger()->warn(
      "pump's record {} on nozzle {} (vol={}) is numbered {} past the record of the pour billed "
      "before the newest one (addr={}): it is a pour's made since the newest billed pour, not that "
      "pour's own",
      figures.snr, nozzle_id, figures.volume, *since, addr_);
  return true;
}

// How far past the record kept of the pour billed before the newest one the pump numbered a record
// (Sanki) of another volume than the newest billed pour, where that pour closed with none of its
// own kept and is one pour on the pump (find_nozzle_record_before_newest_pour): 1 for that pour's
// own number, 2 for the next one, and so on (the numbers wrap at kSankiRecordNumbers). None where
// the number tells nothing (another pump, an empty record, the newest billed pour's volume, no
// such record kept).
std::optional<unsigned> FuelingAnswerRun::records_since_pour_before_newest(const std::string& nozzle_id,
                                                                           const PumpRecordFigures& figures) {
  if (!d().port || d().port->protocol != records::DispenserProtocolType::Sanki || figures.volume == 0)
    return std::nullopt;
  const auto last = read_or_warn("last billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_last_pour(conn, nozzle_id);
  });
  if (!last || !*last || (*last)->volume == figures.volume) return std::nullopt;
  const auto before = read_or_warn("record before the newest billed pour", nozzle_id, [&](const database::Conn& conn) {
    return repositories::find_nozzle_record_before_newest_pour(conn, nozzle_id);
  });
  if (!before || !*before || (*before)->snr >= kSankiRecordNumbers || figures.snr >= kSankiRecordNumbers)
    return std::nullopt;
  return (figures.snr + kSankiRecordNumbers - (*before)->snr) % kSankiRecordNumbers;
}

// A record on a nozzle whose order's pour is closed. It is that order's when it is the one the
// pump gave of that pour, or the first one since the pour was closed from a reading (the pump
// reports its pour's end until its record is read, and the record is final: it corrects the
// reading). Any other record is of a pour after the sale: the pump poured again between two
// polls, and that pour is no order's yet.
ClosedLinkRecord FuelingAnswerRun::note_closed_link_record(const std::string& nozzle_id, const std::string& order_id,
                                                           const PumpRecordFigures& figures) {
  return previous_pours(ctx_.app().state).with([&](auto& pours) {
    auto& pour = pours[nozzle_id];
    if (pour.record == figures) return pour.order_id == order_id ? ClosedLinkRecord::Own : ClosedLinkRecord::Known;
    const bool awaited = (pour.order_id == order_id || !pour.order_id) && !pour.record && !pour.next_pour_shown;
    if (awaited) {
      pour = PreviousPour{order_id, figures, false};
      return ClosedLinkRecord::Own;
    }
    pour = PreviousPour{std::nullopt, figures, false};
    return ClosedLinkRecord::Unknown;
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

HeldRecords& held_records(host::ManagedState& state) {
  if (auto found = state.try_get<HeldRecords>()) return *found;
  state.manage(std::make_shared<HeldRecords>());
  return *state.try_get<HeldRecords>();
}

// A totaliser read on the nozzle of an order with a held record: past the order's arming the
// pump poured for it (the pour is taken as shown) and the record is its own; at the arming, the
// record is an earlier pour's and is dropped. True when a held record was settled.
bool FuelingAnswerRun::settle_held_record(const std::string& order_id, std::uint64_t total, bool shown_before) {
  // Where the pump pours a sale only on the station's start and none went out for the order, the
  // record is none of its pour's: it stays held for the bill of the move past the arming as a pour
  // of its own (bill_move_before_the_start; an inquiry into the preset bills it on its next status).
  if (nozzle_ && pour_before_the_start(*nozzle_, order_id)) {
    const bool held =
        held_records(ctx_.app().state).with([&](const auto& records) { return records.contains(order_id); });
    if (held) {
      usecases_logger()->warn(
          "record held for order {} not taken (addr={}): no start has gone out for it, and the pump pours a sale only "
          "on it: the record is a pour of its own",
          order_id, addr_);
      return true;
    }
  }
  const auto held = held_records(ctx_.app().state).with([&](auto& records) {
    std::optional<bs::ReadTransaction> tx;
    if (const auto it = records.find(order_id); it != records.end()) {
      tx = it->second;
      records.erase(it);
    }
    return tx;
  });
  if (!held || !nozzle_) return false;
  const auto armed_total = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it != nozzles.end() && it->second.armed && it->second.armed->order_id == order_id
               ? it->second.armed->armed_total
               : std::nullopt;
  });
  // A pour the pump showed after the record was held came after it: the record is an earlier pour's.
  // So is a record the move past the arming cannot be (none, or more than the move): the reading
  // that settles it may come long after it was held (its own went unanswered), past a pour begun
  // since; that pour is read as any unheard one.
  const bool explains_move =
      armed_total && total > *armed_total && held->volume != 0 && total - *armed_total >= held->volume;
  if (shown_before || !explains_move) {
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}, vol={}, amount={}): it came before the pour of order {}, the "
        "record is an earlier pour's",
        addr_, held->snr, held->volume, held->amount, order_id);
    return true;
  }
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { nozzles[*nozzle_].shown_order = order_id; });
  on_transaction(*held);
  return true;
}

// The order on the nozzle was armed at a totaliser by this run of the core and the pump has
// shown no pour of it since (no delivery, no accepted start, no totaliser past the arming): no
// record the pump gives now is that order's.
bool FuelingAnswerRun::record_before_pour_proven(const std::string& nozzle_id, const std::string& order_id) {
  if (pour_closed(order_id)) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || it->second.shown_order == order_id) return false;
    const auto& armed = it->second.armed;
    return armed && armed->order_id == order_id && !armed->held_preset && armed->armed_total.has_value();
  });
}

// The pump's record of its last pour, asked for after the reading a sale's preset waits at while a
// price write is out on the nozzle (price_holds_preset): the figures of a pour of the move past
// the billed reading, which settle the write where they tell the price the pump poured it at
// (settle_price_write_by_pour).
void FuelingAnswerRun::on_held_move_price_record(const records::NozzleEntity& nozzle, const bs::ReadTransaction& tx) {
  const auto asked_at = fueling_nozzles(ctx_.app().state)
                            .with([&](auto& nozzles) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
                              auto& write = nozzles[*nozzle.id].price_write;
                              if (!write || !write->sent) return std::nullopt;
                              return std::exchange(write->record_asked_at, std::nullopt);
                            });
  if (!asked_at) return;
  UnbilledPour pour;
  pour.volume = tx.volume;
  pour.amount = tx.amount;
  pour.figures_after_total = true;
  pour.total = asked_at->first;
  pour.billed = asked_at->second;
  settle_price_write_by_pour(nozzle, pour);
}

void FuelingAnswerRun::on_transaction(const bs::ReadTransaction& tx) {
  // Only a Sanki record numbers its transaction (a Shelf one carries the frame's index, which
  // changes with every answer): the others' records compare by their figures alone.
  const bool numbered = d().port && d().port->protocol == records::DispenserProtocolType::Sanki;
  const PumpRecordFigures figures{numbered ? tx.snr : std::uint8_t{0}, tx.volume, tx.amount};
  note_side_record_elsewhere();
  const auto* nozzle = open_fueling_nozzle(d(), nozzle_);
  // Where no order's pour runs (none on the nozzle, its pour closed, or its preset still held for
  // the totaliser), the figures are the pump's last pour's: held against those read before.
  std::optional<std::uint64_t> vouched;
  if (last_pour_figures_idle() && (!nozzle || unbilled_answering_nozzle() || preset_unsent(*nozzle->fueling_order_id)))
    vouched = check_last_pour_figures(tx.volume);
  if (!nozzle) {
    const bool unknown = note_unclaimed_record(figures);
    const bool asked = unbilled_total_pending();
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}): no fueling_order_id on the nozzle this address points at", addr_,
        tx.snr);
    // A record that is not the last pour's may be a pour nobody billed; one asked for after the
    // totaliser moved is the last pour's figures, unless its number says it is the closed one's.
    if (unknown || (asked && !numbered)) return on_unbilled_figures(tx.volume, tx.amount, figures.snr);
    if (asked) on_billed_record_again(figures);
    return;
  }
  const auto order_id = *nozzle->fueling_order_id;
  if (preset_unsent(order_id)) {
    // Asked for a move held to it while the sale waits (held_move_needs_record): whether it is the
    // newest billed pour's, told before it is remembered as the pump's last pour's.
    const bool for_held_move = numbered && held_move_record_awaited();
    const bool own = for_held_move && nozzle->id && figures_of_newest_billed_pour(*nozzle->id, figures);
    // An earlier pour's record (one made while the core was down): the totaliser read for the
    // order's arming bills it; the pump closes it on the follow-up its port queued. The order has
    // no pour yet, so the record is never remembered as its own, whatever the pump showed
    // meanwhile: it is the pump's last pour's, and no pour has been shown since it. Given again
    // once the preset went, before the pump shows the order's pour, it is that earlier pour's,
    // never the sale's (figures already billed are no sale's pour).
    if (nozzle->id) {
      // What the record tells of a price write out may keep a price, which lets the dispenser go.
      on_held_move_price_record(records::NozzleEntity(*nozzle), tx);
      if (!entry_) entry_ = ctx_.dispensers().write(side_);
      if (!entry_) return;
      nozzle = open_fueling_nozzle(d(), nozzle_);
      if (!nozzle || nozzle->fueling_order_id != order_id) return;
    }
    if (nozzle->id) {
      previous_pours(ctx_.app().state).with([&](auto& pours) {
        auto& pour = pours[*nozzle->id];
        // Other figures than those remembered are a pour that reached no order (yet).
        if (pour.record != figures || pour.order_id == order_id) pour.order_id.reset();
        pour.record = figures;
        pour.next_pour_shown = false;
      });
      // Given before the reading the sale waits at, not the newest billed pour's: kept for the
      // arming, which bills that pour whole where it is more than the move (arm_held_preset).
      // Where the figures are read idle, those asked for a held move (check_last_pour_figures began
      // the check for the sale) are kept the same way, as read after the reading.
      const bool idle_check = !numbered && figures_check_for_sale_;
      if ((numbered ? !for_held_move : idle_check) && figures.volume != 0 &&
          !figures_of_newest_billed_pour(*nozzle->id, figures)) {
        fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
          auto& armed = nozzles[*nozzle->id].armed;
          if (!armed || armed->order_id != order_id) return;
          const ArmedOrder::HeldMoveRecord record{figures.snr, figures.volume, figures.amount};
          if (numbered)
            armed->record_before_held_move = record;
          else
            armed->held_move_record = record;
        });
      }
    }
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}, vol={}, amount={}): order {} has not had its preset yet, the "
        "record is an earlier pour's",
        addr_, tx.snr, tx.volume, tx.amount, order_id);
    if (for_held_move) return take_held_move_record(figures, own);
    // The figures show no pour since they were last read (before the line's silence, or before the
    // sale's start), up to the reading held back for them and past it: the preset goes at that
    // reading (asking for another one could meet the next late answer, and the check again, for
    // as long as the line answers late now and then).
    if (vouched && (figures_check_for_sale_ || (!d().fueling_state.start && !d().fueling_state.pause))) {
      usecases_logger()->info(
          "figures of the last pour on the nozzle of order {} are those read before (addr={}): its preset goes at "
          "the totaliser read before them, {}, once the line has answered again with nothing left unread",
          order_id, addr_, *vouched);
      hold_vouched_preset(order_id, *vouched);
    }
    return;
  }
  if (nozzle->id && unbilled_answering_nozzle()) {
    // The order's pour is closed. A record asked for once the totaliser stood past the billed
    // pours is the last pour's figures (unless its number says it is the closed one's); a record
    // not the sale's own is a pour nobody billed. Neither ever changes the closed sale.
    const bool asked = unbilled_total_pending();
    // The sale's own record again, taken for it before: the check of the figures above is all it
    // tells, and the closed sale is left as it is.
    if (!asked && closed_sale_record_taken(*nozzle->id, order_id) &&
        previous_pours(ctx_.app().state).with([&](const auto& pours) {
          const auto it = pours.find(*nozzle->id);
          return it != pours.end() && it->second.record == figures;
        }))
      return;
    // A sale closed for good, no record taken for it (from the pump's display figures; or from
    // its reading, its record asked for in vain, then the figures asked for beside it): a record
    // (asked for a price write held beside it) is its own only when it carries the figures it
    // was billed at, and changes nothing of it; other figures are a pour after it (keyed in a
    // silence, say), never the sale's.
    if (!asked && closed_sale_record_untaken(*nozzle->id, order_id)) {
      const bool own = closed_sale_billed_at(order_id, figures);
      const auto whose = own ? std::optional(order_id) : std::nullopt;
      previous_pours(ctx_.app().state).with([&](auto& pours) { pours[*nozzle->id] = {whose, figures, false}; });
      if (own) return;
      usecases_logger()->warn(
          "transaction data not taken for order {} (addr={}, snr={}, vol={}, amount={}): its pour is closed at other "
          "figures, and the record is a later pour's",
          order_id, addr_, tx.snr, tx.volume, tx.amount);
      return on_unbilled_figures(tx.volume, tx.amount, figures.snr);
    }
    if (record_short_of_shown_close(*nozzle->id, order_id, figures))
      return on_unbilled_figures(tx.volume, tx.amount, figures.snr);
    const auto whose = note_closed_link_record(*nozzle->id, order_id, figures);
    if (whose != ClosedLinkRecord::Own || (asked && !numbered)) {
      usecases_logger()->warn(
          "transaction data not taken for order {} (addr={}, snr={}, vol={}, amount={}): its pour is closed and the "
          "record is a later pour's",
          order_id, addr_, tx.snr, tx.volume, tx.amount);
      if (whose == ClosedLinkRecord::Unknown || (asked && !numbered))
        on_unbilled_figures(tx.volume, tx.amount, figures.snr);
      return;
    }
    if (asked) on_billed_record_again(figures);
  }
  // A pour open across a restart that nothing proved poured: the record is its pour only when it
  // shows one since the arming (restored_pour_shown).
  if (const auto shown = restored_pour_shown(order_id, tx.volume, tx.amount); shown && !*shown) {
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}, vol={}, amount={}): nothing shows the pump poured for order {} "
        "since it was armed",
        addr_, tx.snr, tx.volume, tx.amount, order_id);
    return;
  }
  // A pour open across a restart, closed from a tick since: the same rule (unbilled_answering_nozzle
  // leaves it out above until the order is let go of).
  if (nozzle->id && record_short_of_shown_close(*nozzle->id, order_id, figures)) return;
  // The pump closes it on the follow-up its port queued after the record; the order waits for its own.
  if (nozzle->id && previous_pour_record(*nozzle->id, order_id, figures)) {
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}, vol={}, amount={}): the pump still reports the previous pour, "
        "order {} has not poured yet",
        addr_, tx.snr, tx.volume, tx.amount, order_id);
    return;
  }
  if (nozzle->id && record_before_pour_proven(*nozzle->id, order_id)) {
    // The pump has neither shown the order's pour nor moved its totaliser past the order's
    // arming: the record may be an earlier pour's (one the pump still reported open when the core
    // came up, say) or the order's own pour begun and ended between two polls. It waits for the
    // totaliser, read now (see settle_held_record).
    usecases_logger()->warn(
        "transaction data held (addr={}, snr={}, vol={}, amount={}): the pump has shown no pour of order {} since "
        "its arming; its totaliser tells whose the record is",
        addr_, tx.snr, tx.volume, tx.amount, order_id);
    held_records(ctx_.app().state).with([&](auto& held) { held.insert_or_assign(order_id, tx); });
    send_to(*nozzle->id, {K::ReadTotal});
    return;
  }
  std::uint32_t volume = tx.volume;
  std::uint32_t amount = tx.amount;
  const auto read_back = restored_figures(order_id, volume, amount);
  if (read_back == RestoredFigures::AwaitTotal) {
    usecases_logger()->warn(
        "transaction data dropped (addr={}, snr={}, vol={}, amount={}): the pour of order {} is open since before the "
        "restart (or its end went unheard) and the totaliser is still to be read",
        addr_, tx.snr, tx.volume, tx.amount, order_id);
    if (nozzle->id) send_to(*nozzle->id, {K::ReadTotal});
    return;
  }
  if (read_back == RestoredFigures::NotTheOrders) return;
  // A record past the order's preset is a pour keyed at the pump before its start, never its own.
  if (read_back == RestoredFigures::AsRead && started_pour_past_the_preset(order_id, volume, amount, &tx)) return;
  // The pump's record is final: it may correct a pour closed from a tick, but never a paid one.
  const auto held = find_active_order(ctx_.active_orders(), order_id);
  const auto closed = held && held->payments.empty() ? ClosedPour::Overwrite : ClosedPour::Drop;
  auto applied =
      apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, amount, "transaction data", closed);
  if (!applied) return;
  usecases_logger()->info("closing fueling from SANKI transaction (addr={}, snr={}, vol={}, amount={})", addr_, tx.snr,
                          volume, amount);
  const auto told = price_told_by_pour(applied->order, volume, amount);
  if (told) {
    price_sale_as_told(applied->order, *told);
  } else if (const auto at_preset = price_stopped_at_preset(applied->order, volume, amount)) {
    price_sale_as_told(applied->order, *at_preset);
  }
  release();
  auto done = complete_and_publish(ctx_, applied->order);
  if (!done) return;
  if (told) keep_price_told_by_pour(*told, volume, amount);
  emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
}

namespace {

// The one price, in the pump's units (whole money units a litre), at which a pour of `volume`
// hundredths of a litre comes to `amount` whole money units as the pump counts it: the volume at
// the price, rounded down (so the pump simulators and the Azt record: amount_of), or to the
// nearest unit, as some pumps round. None where no price, or more than one, gives that amount by
// either rounding: a pour too small to tell a price from its neighbours tells none.
std::optional<std::uint32_t> one_price_of(std::uint32_t volume, std::uint32_t amount) {
  if (volume == 0 || amount == 0) return std::nullopt;
  // Prices P with amount - 0.5 <= volume * P / 100 < amount + 1.
  const std::uint64_t low = (std::uint64_t{amount} * 100 - 50 + volume - 1) / volume;
  const std::uint64_t high = (std::uint64_t{amount} * 100 + 99) / volume;
  if (low != high || low == 0 || low > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(low);
}

}  // namespace

// The invariant of a sale's price on a pump that cannot say its price (Azt) where the till never
// set one there (none accepted nor read: find_nozzle_set_price): a pump keeps its price until it
// takes a write, so with none taken there and none out, the price a pour of the nozzle was poured
// at is the price the pump holds, before that pour and after it, until a write is taken. The
// pump's record of a sale's pour gives its volume and its amount: where exactly one price in the
// pump's units comes to that amount for that volume (one_price_of), and the pump counted the
// amount from the volume (not a pour stopped at its amount preset, whose volume the pump counts
// from the amount, so that a price found from it may be another than the one it poured at), that
// price is the one it poured at (price_told_by_pour). The sale itself is billed at it
// (price_sale_as_told), and it is kept as one the pump gave, for every pour from then on (the
// sales there priced at it: pump_held_price), and never over a price the till set or a write out
// there since: kept only where the file holds neither, in the transaction that keeps it. A pour
// nobody sold (keyed at the pump) tells none, its preset not known.
std::optional<std::uint32_t> FuelingAnswerRun::price_told_by_pour(const records::OrderEntity& order,
                                                                  std::uint32_t volume, std::uint32_t amount) {
  if (!nozzle_ || !pour_records_tell_price(protocol_)) return std::nullopt;
  const auto* line = fueling_line_of(order);
  if (!line || !line->fueling_order || line->fueling_order->nozzle_id != nozzle_) return std::nullopt;
  const auto& pour = *line->fueling_order;
  if (pour.preset_type == records::PresetType::Amount) {
    const auto preset = pour.preset_amount.to_scaled_u64(0, types::RoundingMode::Floor);
    if (!preset || amount >= *preset) return std::nullopt;
  } else if (pour.preset_type != records::PresetType::Volume) {
    return std::nullopt;
  }
  const auto price = one_price_of(volume, amount);
  if (!price || !price_unknown_here(*nozzle_)) return std::nullopt;
  return price;
}

bool FuelingAnswerRun::price_unknown_here(const std::string& nozzle_id) {
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it == nozzles.end() || (!price_write_out(it->second) && !it->second.price_read.known);
  });
}

// A pour nobody sold, adopted from the pump's record of it (adopt_finished_pour) where the till
// knows no price the pump holds, is billed at a price of the catalogue's at which its volume
// comes to its amount. Where that price, `billed`, is also the one price in the pump's units that
// does (one_price_of), the record tells the price the pump held as it poured, and it is kept as
// one the pump gave (keep_price_told_by_pour), as a sale's record tells it: the pours found past
// a reading after it are at it too, never at a price the catalogue took up since (once 0.81 l
// found past a reading taken after a change was billed at the new 13900, beside the pour before
// it billed at the pump's 12500 from its record). A pour keyed at the pump to an amount may come
// to another price by one_price_of than the one it poured at: none is kept unless the station
// sold at it.
std::optional<std::uint32_t> FuelingAnswerRun::price_told_by_unsold_pour(const std::string& nozzle_id,
                                                                         std::uint32_t volume, std::uint32_t amount,
                                                                         const types::Decimal& billed) {
  if (nozzle_id != nozzle_ || !pour_records_tell_price(protocol_) || !price_unknown_here(nozzle_id))
    return std::nullopt;
  const auto price = one_price_of(volume, amount);
  const auto at = billed.to_scaled_u64(0, types::RoundingMode::HalfEven);
  if (!price || !at || *at != *price || types::Decimal(*price) != billed) return std::nullopt;
  return price;
}

namespace {

// A pour keyed to an amount stops as its money reaches it: the pump counts its volume from that
// amount, to the hundredth of a litre below it or the nearest (the pump simulators and the Azt
// record: below it), so the volume at `price` comes to the amount within a hundredth of a litre's
// worth, the money rounded to the unit either way.
bool stops_at_amount(std::uint32_t volume, std::uint32_t amount, std::uint64_t price) {
  const auto money = std::uint64_t{amount} * 100;
  return (std::uint64_t{volume} + 1) * price + 50 > money && std::uint64_t{volume} * price <= money + 50 + price / 2;
}

}  // namespace

// An amount sale stopped at its preset tells no one price (price_told_by_pour): the pump counted
// its volume from the amount, so every price within a hundredth of a litre's worth gives the same
// record. Where the till knows no price the pump holds there (price_unknown_here), the sale was
// started at the catalogue's price, and the pump poured at the one it held: a price the station
// once sold at, kept until the pump takes a write. Where the line's price cannot have stopped the
// pour at its volume and exactly one sale price of the catalogue's history can (stops_at_amount),
// the sale is at that one, so its total is the amount the pump charged, the preset the customer
// asked for (settle_fueling_line takes it), not its litres at the catalogue's price now (once
// 3.10 l billed 34410 at 11100 for the pump's 38850 at 12500). It is not kept for later sales:
// the record does not tell it alone.
std::optional<std::uint32_t> FuelingAnswerRun::price_stopped_at_preset(const records::OrderEntity& order,
                                                                       std::uint32_t volume, std::uint32_t amount) {
  if (!nozzle_ || !pour_records_tell_price(protocol_) || volume == 0 || amount == 0) return std::nullopt;
  const auto* line = fueling_line_of(order);
  if (!line || !line->fueling_order || line->fueling_order->nozzle_id != nozzle_) return std::nullopt;
  const auto& pour = *line->fueling_order;
  if (pour.preset_type != records::PresetType::Amount) return std::nullopt;
  const auto preset = pour.preset_amount.to_scaled_u64(0, types::RoundingMode::Floor);
  const auto priced = line->price.to_scaled_u64(0, types::RoundingMode::HalfEven);
  if (!preset || amount < *preset || !priced || stops_at_amount(volume, amount, *priced)) return std::nullopt;
  if (!price_unknown_here(*nozzle_)) return std::nullopt;
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_; });
  if (n == d().nozzles.end() || !n->tank || !n->tank->product) return std::nullopt;
  std::optional<std::uint64_t> found;
  for (const auto& p : n->tank->product->prices) {
    if (p.price_type != records::PriceType::Sale || p.deleted_at) continue;
    const auto units = p.value.to_scaled_u64(0, types::RoundingMode::HalfEven);
    if (!units || *units == 0 || *units > UINT32_MAX || !stops_at_amount(volume, amount, *units)) continue;
    if (found && *found != *units) return std::nullopt;
    found = units;
  }
  if (!found) return std::nullopt;
  return static_cast<std::uint32_t>(*found);
}

// A sale started where the till knew no price the pump holds was at the catalogue's; the pump's
// record tells the price it poured at (price_told_by_pour), so the sale's line is at that price
// and its order's total what the pump charged, not the pump's litres at the catalogue's price
// (once 3.2 l at 13500, 43200, paid so, for the pump's 40000 at 12500). A line priced otherwise
// than the sale's own price (`unit_price`: its price changed by hand) keeps its price.
void FuelingAnswerRun::price_sale_as_told(records::OrderEntity& order, std::uint32_t told) {
  const auto* found = fueling_line_of(order);
  if (!found || !found->fueling_order) return;
  auto& line = order.items[static_cast<std::size_t>(found - order.items.data())];
  const types::Decimal price(told);
  if (line.price == price || line.fueling_order->unit_price != line.price) return;
  usecases_logger()->warn(
      "sale {} on nozzle {} was priced at {}, and the pump's record tells it poured at {} (addr={}): billed at the "
      "pump's price",
      order.id.value_or(""), nozzle_.value_or(""), line.price.to_string(), told, addr_);
  line.price = price;
  line.base_price = price;
  line.fueling_order->unit_price = price;
  (void)replace_active_order(ctx_.active_orders(), order);
}

void FuelingAnswerRun::keep_price_told_by_pour(std::uint32_t price, std::uint32_t volume, std::uint32_t amount) {
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  usecases_logger()->info(
      "pump poured vol={} amount={} on nozzle {}, where the till has set no price (addr={}): it holds {}", volume,
      amount, nozzle_.value_or(""), addr_, price);
  // The pump held it before the pour as after it: every pour found past a reading is at it.
  keep_set_price(price, false, true, std::nullopt, true);
}

}  // namespace dorvant::usecases
