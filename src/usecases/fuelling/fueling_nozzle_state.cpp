#include "usecases/fuelling/fueling_nozzle_state.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>

#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "station/dispenser_ops.hpp"
#include "station/dispenser_routing.hpp"

namespace dorvant::usecases {

namespace {
std::atomic<AnswerClock> answer_clock{nullptr};
}  // namespace

void set_answer_clock(AnswerClock clock) { answer_clock.store(clock); }

types::MonotonicTime answer_clock_now() {
  const auto clock = answer_clock.load(std::memory_order_relaxed);
  return clock ? clock() : std::chrono::steady_clock::now();
}

FuelingNozzles& fueling_nozzles(host::ManagedState& state) {
  if (auto found = state.try_get<FuelingNozzles>()) return *found;
  state.manage(std::make_shared<FuelingNozzles>());  // a racing first use keeps the first one
  return *state.try_get<FuelingNozzles>();
}

std::optional<std::uint64_t> current_volume_total(const station::CommandContext& ctx, const std::string& nozzle_id,
                                                  const std::optional<std::string>& side) {
  if (side) {
    // The line silent now: the pump may be pouring unheard, or have poured since the reading.
    // (A reading comes with an answer, which notes when the line answered: a dispenser that never
    // answered has no reading of its own to be current.)
    const auto last = last_answers(ctx.app().state).with([&](const auto& answers) {
      const auto it = answers.find(*side);
      return it == answers.end() ? AnswerTimes{} : it->second;
    });
    if (last.at != types::MonotonicTime{} && unheard_between(last, answer_clock_now())) return std::nullopt;
  }
  return fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) -> std::optional<std::uint64_t> {
    const auto it = nozzles.find(nozzle_id);
    if (it == nozzles.end() || !it->second.total_current) return std::nullopt;
    return it->second.volume_total;
  });
}

ArmingTotal volume_total_to_arm_at(const station::CommandContext& ctx, const std::string& nozzle_id,
                                   const std::optional<std::string>& side) {
  const auto total = current_volume_total(ctx, nozzle_id, side);
  if (!total) return {};
  return fueling_nozzles(ctx.app().state).with([&](auto& nozzles) -> ArmingTotal {
    auto& nozzle = nozzles[nozzle_id];
    if (!nozzle.seen_pour || nozzle.pour_check_due || nozzle.figures_unanswered) return {total, std::nullopt};
    // A pump that gives the figures of its last pour on an idle nozzle has them read first: a
    // pour keyed at the pump may have begun and ended between two answers, its totaliser
    // answering stale since. The reading waits for them (the start asks), and the preset goes at
    // it once they vouch for it. So too where the figures read last are not the ones the reading
    // counts (a pour shown begun since, its end unheard): other figures now are a pour that ended
    // since they were read, and the totaliser stands past their count by that pour at least.
    nozzle.total_current = false;
    nozzle.billed_check_due = false;
    nozzle.pour_check_due = true;
    nozzle.pour_check_for_sale = true;
    nozzle.pour_check_asks = 1;
    return {std::nullopt, total};
  });
}

bool unheard_between(const AnswerTimes& last, types::MonotonicTime at) {
  if (at <= last.at) return false;
  const auto gap = at - last.at;
  return gap >= kUnheardGap || (last.cycle > std::chrono::nanoseconds::zero() && gap >= last.cycle + kAnswerLostLag);
}

bool unread_silence(AnswerTimes& times, std::uint64_t unread) {
  const bool moved = unread != times.unread;
  times.unread = unread;
  times.unread_moves = static_cast<std::uint8_t>(times.unread_moves << 1 | (moved ? 1 : 0));
  return moved && std::popcount(times.unread_moves) <= kUnreadSilenceMoves;
}

void note_volume_total(const station::CommandContext& ctx, const std::string& nozzle_id, std::uint64_t total,
                       bool current) {
  fueling_nozzles(ctx.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[nozzle_id];
    nozzle.volume_total = total;
    nozzle.total_current = current;
  });
}

void note_tank_moved(const station::CommandContext& ctx, const std::string& nozzle_id) {
  fueling_nozzles(ctx.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[nozzle_id];
    nozzle.tank_moved_at = answer_clock_now();
    nozzle.statuses_since_total_asked = kNozzleAnswerStatuses;
  });
}

void note_order_armed(const station::CommandContext& ctx, const std::string& nozzle_id, const std::string& order_id,
                      const station::DispenserCommand& preset, std::optional<std::uint64_t> armed_total,
                      std::optional<std::uint64_t> to_check) {
  fueling_nozzles(ctx.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[nozzle_id];
    nozzle.armed = ArmedOrder{};
    nozzle.armed->order_id = order_id;
    nozzle.armed->preset = preset;
    nozzle.armed->armed_total = armed_total;
    nozzle.armed->waiting_since = answer_clock_now();
    // The new preset takes the place of the one a disarm was to take off.
    nozzle.disarm_order.reset();
    nozzle.still_armed_order.reset();
    if (!armed_total) {
      nozzle.armed->held_preset = preset;
      nozzle.armed->checked_total = to_check;
      nozzle.statuses_since_total_asked = 0;  // the start asked
    } else {
      note_preset_sent(nozzle);
    }
  });
}

void note_disarm_sent(const station::CommandContext& ctx, const std::string& nozzle_id, const std::string& order_id,
                      bool preset_answered) {
  fueling_nozzles(ctx.app().state).with([&](auto& nozzles) {
    auto& nozzle = nozzles[nozzle_id];
    nozzle.disarm_order = order_id;
    nozzle.disarm_statuses = 0;
    nozzle.disarm_sends = 1;
    const auto& armed = nozzle.armed;
    const bool owed = !preset_answered && armed && armed->order_id == order_id && armed->preset &&
                      !armed->held_preset && !armed->preset_acknowledged && !armed->refusal_raised;
    nozzle.disarm_answers_before = owed ? 1 : 0;
  });
}

station::DispenserCommand disarm_command(records::DispenserProtocolType protocol) {
  using K = station::DispenserCommandKind;
  if (protocol == records::DispenserProtocolType::Shelf) return {K::StopFueling};
  return {K::PresetVolume, 0, 0};
}

void note_preset_sent(NozzleState& nozzle) {
  if (nozzle.armed && nozzle.armed->preset_sent_at == types::MonotonicTime{})
    nozzle.armed->preset_sent_at = answer_clock_now();
  nozzle.total_current = false;
  nozzle.seen_pour_fresh = false;
  nozzle.billed_check_due = false;
  nozzle.statuses_since_total_asked = kNozzleAnswerStatuses;  // read as soon as no pour can run
}

bool nozzle_count_known(const station::CommandContext& ctx, const std::string& nozzle_id,
                        const std::optional<std::string>& side) {
  const auto total = current_volume_total(ctx, nozzle_id, side);
  if (!total) return false;
  const bool stands = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && count_stands(it->second, *total);
  });
  if (!stands) return false;
  const auto billed = [&]() -> types::Result<std::optional<std::uint64_t>> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repositories::find_nozzle_billed_total(database::Conn(lease.db()), nozzle_id, std::nullopt);
  }();
  if (!billed) {
    usecases_logger()->warn("billed reading of nozzle {} not read: {}", nozzle_id,
                            types::fmt_app_error(billed.error()));
    return false;
  }
  return *billed == total;
}

bool answers_name_no_request(std::optional<records::DispenserProtocolType> protocol) {
  using P = records::DispenserProtocolType;
  return protocol == P::Shelf || protocol == P::Genuine || protocol == P::Azt;
}

types::Result<void> write_nozzle_price(const station::CommandContext& ctx, const std::string& nozzle_id,
                                       records::DispenserProtocolType protocol, station::DispenserCommand command) {
  command.drained = answers_name_no_request(protocol);
  std::optional<std::string> side;
  if (auto entry = station::find_dispenser_by_nozzle(ctx, nozzle_id); entry && (*entry)->id) side = (*entry)->id;
  const std::scoped_lock order(price_write_order());
  // Not while the pump's price is read where the till set none (PriceRead) either: that read's
  // answer is the price the pump held before any write.
  const bool read_out = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && it->second.price_read.out;
  });
  const bool known = !read_out && nozzle_count_known(ctx, nozzle_id, side);
  if (known) {
    // Kept out before the bytes can go: a core stopped from here on finds it maybe taken.
    DORVANT_TRY(keep_price_write_out(ctx, nozzle_id, command.first));
    kill_point("price write kept out");
  }
  bool behind_out = false;
  fueling_nozzles(ctx.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    // A write out whose outcome is not known stays until the pump answers: the pours found
    // meanwhile wait for it, and this one is held behind it.
    if (!known && price_write_out(state)) {
      behind_out = true;
      state.price_write_next = command;
      return;
    }
    state.price_write_next.reset();
    state.price_write = PriceWrite{command, known, answer_clock_now(), 0, 0};
    if (known) state.price_write_read = true;  // what the file holds is this write
  });
  if (behind_out) {
    usecases_logger()->info(
        "price {} for nozzle {} held back until the pump has answered the write out there and the till has read "
        "its count",
        command.first, nozzle_id);
    return {};
  }
  if (read_out) {
    usecases_logger()->info(
        "price {} for nozzle {} held back until the pump has said the price it holds and the till "
        "has read its count",
        command.first, nozzle_id);
    return {};
  }
  if (!known) {
    usecases_logger()->info(
        "price {} for nozzle {} held back until the till has read its count: the pump keeps its price until then",
        command.first, nozzle_id);
    return {};
  }
  (void)station::route_dispenser_command(ctx, station::NozzleTarget{nozzle_id, command});
  return {};
}

std::mutex& price_write_order() {
  static std::mutex order;
  return order;
}

types::Result<void> keep_price_write_out(const station::CommandContext& ctx, const std::string& nozzle_id,
                                         std::uint32_t price) {
  auto kept = [&]() -> types::Result<void> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repositories::save_nozzle_price_write(database::Conn(lease.db()), nozzle_id, price, ctx.clock().now_utc());
  }();
  if (!kept)
    usecases_logger()->error("price {} for nozzle {} not written: the write could not be kept as out first: {}", price,
                             nozzle_id, types::fmt_app_error(kept.error()));
  return kept;
}

namespace {

bool tally_stands(const NozzleState& nozzle, std::uint64_t volume) {
  const auto& standing = nozzle.standing_total;
  return standing && standing->volume == volume && standing->answers >= kTotaliserConfirmReadings &&
         answer_clock_now() - standing->since >= kTotaliserConfirmTime;
}

}  // namespace

void note_standing_answer(NozzleState& nozzle, std::optional<std::uint64_t> volume) {
  if (!nozzle.count_to_stand) return;
  if (!volume) {
    nozzle.standing_total.reset();
    return;
  }
  auto& standing = nozzle.standing_total;
  if (!standing || standing->volume != *volume) standing = StandingTotal{*volume, 0, answer_clock_now()};
  ++standing->answers;
  if (tally_stands(nozzle, *volume)) {
    nozzle.count_to_stand = false;
    standing.reset();
  }
}

bool count_stands(const NozzleState& nozzle, std::uint64_t volume) {
  return !nozzle.count_to_stand || tally_stands(nozzle, volume);
}

void forget_doubt_figures(NozzleState& nozzle) {
  nozzle.doubt_figures_asked = false;
  nozzle.doubt_figures.reset();
  nozzle.drop_figures_asked = false;
  nozzle.drop_figures.reset();
}

void forget_seen_pour_count(NozzleState& nozzle) {
  nozzle.seen_pour_at = 0;
  nozzle.seen_pour_bound = false;
}

bool StandingReading::stands(std::uint64_t answered, bool* began) {
  const auto seen = answer_clock_now();
  if (total != answered) {
    total = answered;
    since = seen;
    readings = 0;
    if (began) *began = true;
  }
  if (++readings >= kTotaliserConfirmReadings && seen - since >= kTotaliserConfirmTime) {
    total.reset();
    return true;
  }
  return false;
}

bool move_checked_at_arming(const NozzleState& nozzle, std::uint64_t volume) {
  return nozzle.move_held_to_figures == volume || (nozzle.refuted_drop && volume > nozzle.refuted_drop->reach);
}

void hold_reading_undecided(NozzleState& nozzle) {
  nozzle.total_current = false;
  nozzle.statuses_since_total_asked = std::max(nozzle.statuses_since_total_asked, kNozzleAnswerStatuses - 3);
}

void note_reading_billed(NozzleState& nozzle, std::uint64_t total) {
  nozzle.billed_total = total;
  nozzle.unbilled.reset();
  nozzle.unsold_delivery_shown = false;
  nozzle.unsold_poured = 0;
  nozzle.short_total.reset();
  nozzle.lag_total.reset();
  nozzle.move_held_to_figures.reset();
  nozzle.move_held_for_check = false;
  nozzle.move_held_across_wrap = false;
  nozzle.wrap_total.reset();
  nozzle.move_held_after_gap = false;
  nozzle.refuted_drop.reset();
  forget_doubt_figures(nozzle);
  // Not while the pump's figures of its last pour are still to be held against the ones read
  // before a silence: a pour keyed in it leaves the count at a stale answer believable.
  if (nozzle.billed_check_due && nozzle.volume_total == total && !nozzle.pour_check_due) nozzle.total_current = true;
  nozzle.billed_check_due = false;
}

}  // namespace dorvant::usecases
