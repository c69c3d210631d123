// The answer path and the trust it puts in a totaliser reading: a reading is the pump's claim,
// believed only when it can be true. It may not stand below what the nozzle's record reached
// (the totaliser only grows; past the protocol's width it is read as having wrapped), nor past
// what the nozzle can pour in the time since the record's newest reading (its flow bound, read
// with the record: its own when set, else kNozzleFlowLitresAMinute). A
// reading that fails is logged, shown to the operator, and changes nothing: no series begins at
// it, no sale is armed at it, nothing is billed from it. Readings that agree with it for
// kTotaliserConfirmReadings answers over kTotaliserConfirmTime confirm it (a counter reset, a
// pump replaced): the first of them then begins a new series of the record, and no pour is
// billed across the two.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <SQLiteCpp/Database.h>

#include "usecases/fuelling/fueling_response_support.hpp"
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

std::optional<std::uint64_t> FuelingAnswerRun::believed_total(std::uint64_t raw) {
  const std::string nozzle_id = *nozzle_;
  const auto found = [&]() -> types::Result<repositories::TotaliserReach> {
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
  const auto belief =
      believe_reading(raw, found->reach, totaliser_flow_bound(elapsed, per_minute), totaliser_width_of(d()));
  if (belief.believed) {
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[nozzle_id];
      state.doubted_total.reset();
      state.believed_at = now();
    });
    return belief.volume;
  }
  const auto seen = answer_clock_now();
  int agreeing = 0;
  std::optional<std::uint64_t> confirmed;  // the first of the agreeing readings
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    auto& doubted = state.doubted_total;
    const bool agrees = doubted && raw >= doubted->volume &&
                        raw - doubted->volume <= totaliser_flow_bound(seen - doubted->last_seen, per_minute);
    if (!agrees) doubted = DoubtedTotal{raw, raw, seen, seen, 0};
    doubted->volume = raw;
    doubted->last_seen = seen;
    agreeing = ++doubted->readings;
    if (agreeing >= kTotaliserConfirmReadings && seen - doubted->first_seen >= kTotaliserConfirmTime) {
      confirmed = doubted->first_volume;
      doubted.reset();
      return;
    }
    // No sale is armed at the reading before it while the pump claims another count: the last
    // believed reading is not current until a reading is believed again (or this one confirmed).
    state.total_current = false;
    // Asked again soon: the next readings confirm it or show it was wrong.
    state.statuses_since_total_asked = std::max(state.statuses_since_total_asked, kNozzleAnswerStatuses - 3);
    if (state.armed) state.armed->unheard_checks = std::max(state.armed->unheard_checks, kNozzleAnswerStatuses - 3);
  });
  if (!confirmed) {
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
  // that agreed, so a pour since it is billed against it; nothing is billed across the two.
  // The open orders of the nozzle are armed again at it in the same transaction (see
  // rearm_open_orders), and so in memory (rebase_armed_order).
  const auto begun =
      ctx_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<repositories::TotaliserReading> {
        return repositories::record_totaliser_reading(database::Conn(tx), nozzle_id, *confirmed, "confirmed", now(),
                                                      true);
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
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    state.billed_total.reset();
    state.unbilled = unbilled_keeping_figures(state.unbilled);
    state.believed_at = now();
    if (state.armed && state.armed->armed_total) state.armed->armed_total = *confirmed;
  });
  rebase_armed_order(*confirmed);
  series_first_ = *confirmed;
  return raw;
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
