#include "usecases/fuelling/fueling_response.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usecases/fuelling/fueling_answer_run.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/clients/card_repository.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "station/event_hub.hpp"
#include "station/liveness.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::usecases {

namespace {

namespace bs = records::bs;
namespace hub = records::hub;

constexpr std::chrono::seconds kCompletionRetrySpacing{1};
// A price write whose outcome no answer told is asked after once the pump has answered this many
// statuses to requests sent after it (or after the last question).
constexpr int kPriceWriteStatuses = 3;
// The reads of a nozzle's price where the till has set none there (PriceRead) left unanswered
// before the till takes the pump for one that does not say it.
constexpr int kPriceReadAsks = 3;

template <class... Fs>
struct FuelingAnswerVisitor : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
FuelingAnswerVisitor(Fs...) -> FuelingAnswerVisitor<Fs...>;

}  // namespace

PendingCompletions& pending_completions(const station::CommandContext& ctx) {
  auto& state = ctx.app().state;
  if (auto found = state.try_get<PendingCompletions>()) return *found;
  state.manage(std::make_shared<PendingCompletions>());  // a racing first use keeps the first one
  return *state.try_get<PendingCompletions>();
}

PreviousPours& previous_pours(host::ManagedState& state) {
  if (auto found = state.try_get<PreviousPours>()) return *found;
  state.manage(std::make_shared<PreviousPours>());
  return *state.try_get<PreviousPours>();
}

KeptPourRecords& kept_pour_records(host::ManagedState& state) {
  if (auto found = state.try_get<KeptPourRecords>()) return *found;
  state.manage(std::make_shared<KeptPourRecords>());
  return *state.try_get<KeptPourRecords>();
}

std::string optional_order_text(const std::optional<std::string>& v) { return v ? "Some(\"" + *v + "\")" : "None"; }

void emit_fueling_event(const station::CommandContext& ctx, records::HubEvent event) {
  station::emit_hub_event(ctx.app(), std::move(event));
}

station::RoutedCommand answering_side(const std::optional<std::string>& nozzle, const std::string& side,
                                      station::DispenserCommandKind kind) {
  if (nozzle) return station::NozzleTarget{*nozzle, {kind}};
  return station::SideTarget{side, {kind}};
}

// ---- completion and its retry ----

std::optional<records::OrderEntity> complete_and_publish(const station::CommandContext& ctx,
                                                         const records::OrderEntity& order) {
  const auto lock = lock_order_writes(order.id.value_or(""));
  kill_point("pour closing");
  auto done =
      complete_fueling(ctx.store(), order, catalogue_line_pricing(), stored_product_balance(), ctx.clock().now_utc());
  if (!done) {
    const auto id = order.id.value_or("");
    usecases_logger()->warn("completing fueling of order {} failed: {}; retrying", id,
                            types::fmt_app_error(done.error()));
    if (order.id) pending_completions(ctx).with([&](auto& p) { p[*order.id] = ctx.clock().now_monotonic(); });
    return std::nullopt;
  }
  kill_point("pour closed");
  if (order.id) pending_completions(ctx).with([&](auto& p) { p.erase(*order.id); });
  if (!replace_active_order(ctx.active_orders(), *done)) {
    usecases_logger()->warn("order {} left the open orders while its pour was being closed", order.id.value_or(""));
  }
  return *done;
}

namespace {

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
      emit_fueling_event(ctx, hub::ActiveOrder{std::move(*done)});
    }
  }
}

}  // namespace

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
  const auto kept = take_refused_disarm(code);
  if (kept) d().fueling_state.authorized = true;
  emit_dispenser_copy();
  if (kept) emit_fueling_event(ctx_, hub::NozzleStillAuthorized{*nozzle_, *kept});
}

// The price a pump holds is the one a pour no sale explains is billed at (adoption_request), so
// the till keeps what it set there: a price write once the pump's own answer accepted it, and the
// pump's own answer to a price read. The invariant: only the pump's own answer to a write decides
// it. On a pump whose answers name no request (Shelf, Genuine, Azt) an answer in the write's window
// is its own only on the drained line it went on (DispenserResponse::own); any other (a late
// answer of another request), or none at all, is an unknown outcome: nothing is kept, the pump is
// asked (PriceWrite), and the pours found on the nozzle meanwhile wait for its answer.
void FuelingAnswerRun::on_price_written(bool accepted) {
  if (!response_.written_price || !nozzle_) return;
  const auto price = *response_.written_price;
  if (answers_name_no_request(protocol_) && !response_.own) {
    usecases_logger()->warn(
        "the answer in the window of the price {} written to nozzle {} may be another request's (addr={}): what the "
        "pump did with it is not known, it is asked",
        price, *nozzle_, addr_);
    const std::string id = *nozzle_;
    std::optional<station::DispenserCommand> question;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& write = nozzles[id].price_write;
      if (write && write->sent && write->command.first == price) question = price_write_question(id, *write);
    });
    if (question) send_to(id, *question);
    return;
  }
  const auto write = take_price_write(price);
  if (!accepted) {
    usecases_logger()->warn("pump refused the price {} (addr={}); the price it held before stands", price, addr_);
    if (write) clear_price_write_out(price);
    return;
  }
  keep_set_price(price, true, write.has_value(), write ? std::optional(price) : std::nullopt);
}

void FuelingAnswerRun::on_price_read(std::uint32_t price) {
  if (!response_.price_asked || !nozzle_) return;
  if (answers_name_no_request(protocol_) && !response_.own) return;
  // The pump's own answer to a read of its price answers the read of one the till set none of
  // (PriceRead); with no price in it, the nozzle is left as it was.
  const bool untold = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& read = nozzles[*nozzle_].price_read;
    if (!std::exchange(read.out, false) || price != 0) return false;
    read.untold = true;
    return true;
  });
  if (untold)
    usecases_logger()->warn(
        "pump gave no price for nozzle {} (addr={}): none set there, its sales "
        "go at the catalogue's",
        *nozzle_, addr_);
  if (price == 0) return;
  const auto write = take_price_write(std::nullopt);
  const auto settled = write ? std::optional(write->command.first) : std::nullopt;
  if (write) {
    if (write->command.first == price) {
      usecases_logger()->info(
          "pump holds the price {} written to nozzle {} (addr={}): its answer to the write was lost", price, *nozzle_,
          addr_);
      return keep_set_price(price, true, true, settled);
    }
    usecases_logger()->warn("pump did not take the price {} written to nozzle {}: it holds {} (addr={})",
                            write->command.first, *nozzle_, price, addr_);
  }
  keep_set_price(price, false, false, settled);
}

// The write of `price` out on the answering nozzle is settled by the pump's own answer, which
// keeps nothing (a refusal): it is taken off the station's file.
void FuelingAnswerRun::clear_price_write_out(std::uint32_t price) {
  const std::string id = *nozzle_;
  release();
  const auto cleared = [&]() -> types::Result<void> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::clear_nozzle_price_write(database::Conn(lease.db()), id, price);
  }();
  if (!cleared)
    usecases_logger()->warn("price write {} of nozzle {} not taken off as out (addr={}): {}; it is asked again", price,
                            id, addr_, types::fmt_app_error(cleared.error()));
}

// A write the station's file holds as out on a nozzle of the dispenser with none in memory was
// put on the line by a core stopped before the pump's answer came (or before its bytes went):
// maybe taken. It is an unknown outcome as one left unanswered is (see PriceWrite): the pump is
// asked once it has answered kPriceWriteStatuses statuses, and the pours found on the nozzle
// meanwhile wait for its answer. Read once a process for each nozzle, before its first answer is
// taken.
void FuelingAnswerRun::take_up_price_writes(const std::vector<std::string>& nozzle_ids) {
  for (const auto& id : nozzle_ids) {
    const bool read = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(id);
      return it != nozzles.end() && it->second.price_write_read;
    });
    if (read) continue;
    const auto out = read_or_warn("price write out", id, [&](const database::Conn& conn) {
      return repositories::find_nozzle_price_write(conn, id);
    });
    if (!out) continue;  // read again at the next answer
    bool taken_up = false;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[id];
      if (state.price_write_read) return;
      state.price_write_read = true;
      if (!*out || price_write_out(state)) return;
      // One asked for since the start, held for the count, waits behind it.
      if (state.price_write) state.price_write_next = state.price_write->command;
      const station::DispenserCommand command{K::WritePrice, **out, 0, answers_name_no_request(protocol_)};
      state.price_write = PriceWrite{command, true, types::MonotonicTime{}, 0, 0};
      taken_up = true;
    });
    if (taken_up)
      usecases_logger()->warn(
          "a write of the price {} to nozzle {} was out when the core stopped (addr={}): the pump may have taken it; "
          "it is asked, and the pours found there wait for its answer",
          **out, id, addr_);
  }
}

std::optional<PriceWrite> FuelingAnswerRun::take_price_write(std::optional<std::uint32_t> price) {
  const std::string id = *nozzle_;
  return fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) -> std::optional<PriceWrite> {
    auto& state = nozzles[id];
    auto& write = state.price_write;
    if (!write || !write->sent || (price && write->command.first != *price)) return std::nullopt;
    auto taken = std::exchange(write, std::nullopt);
    // A write asked for while this one was out and the count not known waits its turn, held until
    // the count is read (write_nozzle_price).
    if (auto next = std::exchange(state.price_write_next, std::nullopt))
      write = PriceWrite{*next, false, answer_clock_now(), 0, 0};
    return taken;
  });
}

// Asked by reading the pump's price where it can say it (on a drained line where its answers name
// no request), else (Azt) by the same write once more on a drained line: its own answer is the
// pump's word on the price it holds now, and the same price twice changes nothing at the pump.
station::DispenserCommand FuelingAnswerRun::price_write_question(const std::string& nozzle_id, PriceWrite& write) {
  station::DispenserCommand question = write.command;
  if (protocol_ && records::protocol_capabilities(*protocol_).read_price)
    question = {K::ReadPrice, 0, 0, answers_name_no_request(protocol_)};
  write.asked_at = answer_clock_now();
  write.statuses = 0;
  if (write.asks++ == 0)
    usecases_logger()->warn("no answer of the pump's own to the price {} written to nozzle {} (addr={}): it is asked",
                            write.command.first, nozzle_id, addr_);
  return question;
}

// The invariant of the held write (write_nozzle_price): it goes only once the nozzle's count is
// current and billed, so the pump's price changes at a reading and no interval has two prices.
// And a write the staff made is on the pump (its answer had), out (asked until answered), or held
// only while the count is not known yet and something is due to make it so: a read of the
// totaliser, the count standing, or the pump's figures of its last pour after a silence (asked
// for the write beside a closed sale waiting for its payment too, once the sale's own record was
// taken, or at once beside one closed for good from the pump's display figures, Genuine, or from
// its reading after its record was asked for kRecordAsks times in vain, Shelf and Azt:
// FuelingAnswerRun::figures_asked_for_held_write). It is never left held while the line answers
// with nothing asking for the count.
// A write out whose outcome no answer told is asked after every kPriceWriteStatuses statuses the
// pump answered to requests sent after it, for as long as it takes: never taken as refused or
// accepted unasked.
void FuelingAnswerRun::follow_price_writes(const std::vector<std::string>& nozzle_ids, bool status) {
  for (const auto& id : nozzle_ids) {
    const auto write = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) -> std::optional<PriceWrite> {
      const auto it = nozzles.find(id);
      return it == nozzles.end() ? std::nullopt : it->second.price_write;
    });
    if (!write) continue;
    if (!write->sent) {
      if (!nozzle_count_known(ctx_, id, side_)) continue;
      const std::scoped_lock order(price_write_order());
      // The count asked again under the order: a sale started since (which holds it from its
      // price to its arming) has made it unknown, and the write waits until its pour is billed.
      if (!nozzle_count_known(ctx_, id, side_)) continue;
      // Still the write held (a staff's write may have taken its place meanwhile), and no read of
      // the pump's price out there (PriceRead: its answer is the price before any write).
      const bool held = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
        const auto it = nozzles.find(id);
        return it != nozzles.end() && price_write_held(it->second) &&
               it->second.price_write->command == write->command && !it->second.price_read.out;
      });
      if (!held) continue;
      // Kept out before it goes (write_nozzle_price); not kept, it stays held.
      if (!keep_price_write_out(ctx_, id, write->command.first)) continue;
      kill_point("price write kept out");
      bool go = false;
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& held = nozzles[id].price_write;
        if (!held || held->sent || held->command != write->command) return;
        held->sent = go = true;
        held->asked_at = answer_clock_now();
      });
      if (!go) continue;
      usecases_logger()->info("price {} goes to nozzle {} now that the till has read its count (addr={})",
                              write->command.first, id, addr_);
      send_to(id, write->command);
      continue;
    }
    if (!status || asked_monotonic() <= write->asked_at) continue;
    // Where the pump cannot say its price, the write sent again to ask is taken then: it goes only
    // as the write went first, while the till knows the count, so no pour keyed before it is
    // billed at a price the pump took after that pour. A pour found past the reading meanwhile
    // tells what became of the write by the pump's own figures (settle_price_write_by_pour); only
    // where they told nothing does the write go again with the count not known.
    const bool held = pour_records_tell_price(protocol_) && !write->pours_told_nothing &&
                      write->statuses + 1 >= kPriceWriteStatuses && !nozzle_count_known(ctx_, id, side_);
    std::optional<station::DispenserCommand> question;
    bool held_first = false;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& out = nozzles[id].price_write;
      if (!out || !out->sent || ++out->statuses < kPriceWriteStatuses) return;
      if (held && !out->pours_told_nothing) {
        out->statuses = 0;
        held_first = !std::exchange(out->held_for_count, true);
        return;
      }
      question = price_write_question(id, *out);
    });
    if (held_first)
      usecases_logger()->warn(
          "the price {} written to nozzle {} is not sent again to ask until the till knows the nozzle's count "
          "(addr={}): a pour found there since tells what became of it",
          write->command.first, id, addr_);
    if (question) send_to(id, *question);
  }
}

// The invariant of a sale's price where the till never set one on the pump (see PriceRead): on
// a pump that can say its price, from the pump's answer to the read on, the till knows the price
// each nozzle pours at, one the pump accepted or gave, and a sale there is priced at it. So a
// nozzle with none kept is asked its price as soon as the pump answers on its dispenser (with no
// write out on it), and asked again until the pump's own answer comes; no write goes there
// meanwhile, so the answer is the price the pump held before any. The read goes on the line like
// any request: nothing waits on it, a sale started before its answer priced as before.
void FuelingAnswerRun::read_unset_prices(const std::vector<std::string>& nozzle_ids, bool status) {
  if (!reads_unset_price(protocol_)) return;
  for (const auto& id : nozzle_ids) {
    const auto read = fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
      const auto it = nozzles.find(id);
      return it == nozzles.end() ? PriceRead{} : it->second.price_read;
    });
    if (read.known || read.untold) continue;
    if (!read.file_read) {
      const auto set = read_or_warn(
          "price set", id, [&](const database::Conn& conn) { return repositories::find_nozzle_set_price(conn, id); });
      if (!set) continue;  // read again at the next answer
      const bool kept = set->has_value();
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[id].price_read;
        state.file_read = true;
        if (kept) state.known = true;
      });
      if (kept) continue;
    }
    if (read.out && (!status || asked_monotonic() <= read.asked_at)) continue;
    release();
    // Under the order of price writes: no write goes between the read's keeping and its bytes.
    const std::scoped_lock order(price_write_order());
    int asks = 0;
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[id];
      auto& r = state.price_read;
      if (r.known || r.untold || price_write_out(state)) return;
      if (r.out && ++r.statuses < kPriceWriteStatuses) return;
      if (r.asks >= kPriceReadAsks) {
        r.out = false;
        r.untold = true;
        asks = -1;
        return;
      }
      r.out = true;
      r.statuses = 0;
      r.asked_at = answer_clock_now();
      asks = ++r.asks;
    });
    if (asks < 0)
      usecases_logger()->warn(
          "the pump never answered the read of nozzle {}'s price (addr={}): its "
          "sales go at the catalogue's",
          id, addr_);
    if (asks <= 0) continue;
    if (asks == 1)
      usecases_logger()->info("no price set on nozzle {}: the pump is asked the one it holds (addr={})", id, addr_);
    if (asks == 2)
      usecases_logger()->warn(
          "no answer of the pump's own to the read of nozzle {}'s price "
          "(addr={}): asked again",
          id, addr_);
    send_to(id, {K::ReadPrice, 0, 0, answers_name_no_request(protocol_)});
  }
}

// A price set while the till holds a current reading of the nozzle, with every pour up to it
// billed, comes before every pour found past a reading later. One set before that (after a start
// or a silence, the count not read yet) may come after pours keyed meanwhile, which the pump
// charged at the price before: it is kept pending, and those pours are billed at the price
// before, until a current reading settles it.
void FuelingAnswerRun::keep_set_price(std::uint32_t price, bool written, bool count_known_when_sent,
                                      std::optional<std::uint32_t> settled_write, bool unless_set) {
  if (!nozzle_) return;
  const bool presets_carry_price = d().port && d().port->protocol == records::DispenserProtocolType::Shelf;
  std::vector<records::PriceEntity> prices;
  for (const auto& n : d().nozzles) {
    if (n.id == nozzle_ && n.tank && n.tank->product) prices = n.tank->product->prices;
  }
  release();
  // A test holds the answer here, the write let go of in memory and not yet settled in the file.
  if (settled_write) stall_point("price write settling");
  const auto total = current_volume_total(ctx_, *nozzle_, side_);
  bool count_known = false;
  bool passed_over = false;
  const auto kept = ctx_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
    const database::Conn conn(tx);
    // A price set there (accepted or given) or a write out, in the file before this transaction,
    // is the pump's word since: it stands.
    if (unless_set && (DORVANT_TRY(repositories::find_nozzle_set_price(conn, *nozzle_)) ||
                       DORVANT_TRY(repositories::find_nozzle_price_write(conn, *nozzle_)))) {
      passed_over = true;
      return types::Result<void>{};
    }
    // A write sent while the till knew the count (write_nozzle_price) came before every pour found
    // past a reading since, however late its outcome was told.
    count_known = count_known_when_sent || DORVANT_TRY(count_billed_at(conn, total));
    // Where the till set no price there before, the pump held the station's price as it stood
    // when the till last read a count it had billed up to.
    std::optional<types::Decimal> unset_price;
    if (!count_known) {
      if (const auto billed = DORVANT_TRY(repositories::find_nozzle_billed_total(conn, *nozzle_, std::nullopt)))
        unset_price = DORVANT_TRY(price_when_read(conn, *nozzle_, prices, *billed));
    }
    DORVANT_TRY(repositories::save_nozzle_set_price(
        conn, *nozzle_, price,
        written ? repositories::NozzlePriceSource::Written : repositories::NozzlePriceSource::Read, count_known,
        presets_carry_price, unset_price, now()));
    // The write the answer told of is no longer out, in the transaction that keeps what it told.
    if (settled_write) DORVANT_TRY(repositories::clear_nozzle_price_write(conn, *nozzle_, *settled_write));
    return types::Result<void>{};
  });
  if (!kept) {
    usecases_logger()->error("price {} the pump holds on nozzle {} not kept (addr={}): {}", price, *nozzle_, addr_,
                             types::fmt_app_error(kept.error()));
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { nozzles[*nozzle_].set_price_pending.reset(); });
    return;
  }
  if (passed_over) return;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle_];
    state.set_price_pending = !count_known;
    state.price_read.file_read = state.price_read.known = true;
  });
  usecases_logger()->info("nozzle {} holds the price {} (addr={}, {}{})", *nozzle_, price, addr_,
                          written ? "written" : "read",
                          count_known ? "" : "; its count not read since the line came back, pending");
}

// The till knows the nozzle's count: its reading `total` is current, and the record bills every
// pour up to it (the reading billed is that count).
types::Result<bool> FuelingAnswerRun::count_billed_at(const database::Conn& conn, std::optional<std::uint64_t> total) {
  if (!total) return false;
  const auto billed = DORVANT_TRY(repositories::find_nozzle_billed_total(conn, *nozzle_, std::nullopt));
  return billed == total;
}

// Once the nozzle's reading is current, every pour past the reading billed before a pending
// price is billed, and any pour found from here on came after that price.
void FuelingAnswerRun::settle_set_price() {
  if (!nozzle_) return;
  const auto pending =
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { return nozzles[*nozzle_].set_price_pending; });
  if (pending == false) return;
  release();
  const auto total = current_volume_total(ctx_, *nozzle_, side_);
  if (!total) return;
  bool known = false;
  const auto settled = [&]() -> types::Result<bool> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    const database::Conn conn(lease.db());
    if (!pending && DORVANT_TRY(repositories::find_nozzle_set_price_pending(conn, *nozzle_)) != true) {
      known = true;
      return false;
    }
    if (!DORVANT_TRY(count_billed_at(conn, total))) return false;
    known = true;
    return repositories::settle_nozzle_set_price(conn, *nozzle_);
  }();
  if (!settled) {
    usecases_logger()->warn("pending price of nozzle {} not settled (addr={}): {}", *nozzle_, addr_,
                            types::fmt_app_error(settled.error()));
    return;
  }
  if (!known) return;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) { nozzles[*nozzle_].set_price_pending = false; });
  if (*settled)
    usecases_logger()->info("price set on nozzle {} holds from its current reading (addr={})", *nozzle_, addr_);
}

void FuelingAnswerRun::run(const records::BsAnswer& answer) {
  entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  default_pump_ = default_protocol_pump(d());
  if (d().port) protocol_ = d().port->protocol;
  std::vector<std::string> nozzle_ids;
  for (const auto& n : d().nozzles)
    if (n.id) nozzle_ids.push_back(*n.id);
  const bool status = std::holds_alternative<bs::DispenserState>(answer);
  take_up_price_writes(nozzle_ids);
  forget_inactive_links();
  const bool unheard = note_answer_gap();
  auto take = NozzleStatusTake::Dispenser;
  const auto* shown_status = std::get_if<bs::DispenserState>(&answer);
  if (take_vouched_presets(unheard, shown_status && (shown_status->state.start || shown_status->state.pause))) {
    // The preset went on this answer, given before it: the answer is taken as any answered then.
    entry_ = ctx_.dispensers().write(side_);
    if (!entry_) return;
  }
  if (const auto* status = std::get_if<bs::DispenserState>(&answer)) {
    note_status_after_gap(status->state);
    take = take_nozzle_status(status->state);
  }
  if (take == NozzleStatusTake::OwnTotaliser) {
    // The dispenser's state is the nozzle's in use; this idle nozzle's totaliser is read when due,
    // unless the dispenser delivers (no reading of it is current then).
    // A sale of this nozzle open across a restart is read back on these statuses all the same:
    // the nozzle hung up, holding no preset and not delivering, cannot pour it while the other
    // nozzle is in hand, and that nozzle may stay in hand past any wait. The read-back asks this
    // nozzle's own totaliser and figures and leaves the dispenser's state alone.
    if (const auto* status = std::get_if<bs::DispenserState>(&answer)) {
      const auto& own = status->state;
      const bool down = own.nozzle_down && !own.authorized && !own.start && !own.pause;
      if (down && !own.is_error && recover_restored_pour(own)) return;
      // A pour shown here that ended unread is closed from its record on these statuses too
      // (ask_record_of_unread_pour).
      if (down && !own.is_error) (void)ask_record_of_unread_pour();
    }
    const auto& stored = d().fueling_state;
    if (!stored.start && !stored.pause && !d().settling) ask_totals_when_due();
    return;
  }
  if (nozzle_ && take != NozzleStatusTake::KeepSelection) d().selected_nozzle_id = nozzle_;
  const records::BsAnswer* visited = &answer;
  if (const auto* status = std::get_if<bs::DispenserState>(&answer)) {
    if (auto kept = still_armed_state(status->state)) {
      shown_.emplace(response_);
      shown_->answer = records::BsAnswer{bs::DispenserState{*kept}};
      visited = &std::get<records::BsAnswer>(shown_->answer);
    }
  }

  std::visit(FuelingAnswerVisitor{
                 [&](const bs::ReadUnitPrice& p) {
                   on_price_read(p.price);
                   serial();
                 },
                 [&](const bs::WriteUnitPrice& w) { on_price_written(w.ok); },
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
             *visited);
  settle_set_price();
  follow_price_writes(nozzle_ids, status);
  keep_billed_pour_records(nozzle_ids);
  read_unset_prices(nozzle_ids, status);
}

void handle_dispenser_response(const station::CommandContext& ctx, const records::DispenserResponse& response,
                               const FuelingResponseServices& services) {
  station::mark_dispenser_activity(ctx, response.address.side);
  const auto* answer = std::get_if<records::BsAnswer>(&response.answer);
  if (!answer) return;
  retry_pending_completions(ctx);
  if (!response.address.side) return;
  FuelingAnswerRun(ctx, response, services).run(*answer);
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
