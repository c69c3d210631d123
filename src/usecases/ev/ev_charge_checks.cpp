/*
 * Judges the energy figure a station reports for a charge, and finds out whether an order has a
 * session on the service at all. The energy rules run in order and the first one broken gives a
 * notice with a code, its figures and the words to show; the text-only variants build the same
 * notice and keep just the words. The session lookup narrows step by step: the connector's running
 * session, then the list of sessions, then the connector's status. The start wait is the only
 * state kept between calls.
 */
#include "usecases/ev/ev_charge_checks.hpp"

#include <cmath>
#include <cstdlib>

#include "shared/types/json_double.hpp"

namespace dorvant::usecases {

namespace {

// Together with the page limit this bounds one lookup to 10,000 list requests of 100 sessions
// each.
constexpr std::uint32_t kSessionPageSize = 100;
// A service that reports more pages than this is read no further.
constexpr std::uint32_t kSessionPageLimit = 10'000;
// The grace added to a session's time: the till's and the charger's clocks, the meter's interval.
constexpr std::chrono::seconds kEvClockGrace{60};
// A meter reading given in Wh and a final figure in kWh may differ by this rounding.
constexpr double kEvMeterRounding = 0.0005;

std::string kwh_text(double kwh) { return types::plain_double_text(kwh) + " кВт·ч"; }

// Compares without regard to case for ASCII letters only and independently of the locale:
// "charging" equals "Charging", while other bytes must match exactly.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<EvChargeNotice> ev_energy_refusal(double energy_kwh, std::optional<double> recorded_kwh,
                                                const EvFigureBounds& bounds, const types::UtcTime& began,
                                                const types::UtcTime& now) {
  // Has to come first: every comparison with NaN is false, so such a figure would pass all the
  // rules below.
  if (!std::isfinite(energy_kwh))
    return EvChargeNotice{"energy_not_a_number", {}, "Станция сообщила расход энергии, который не является числом"};
  if (energy_kwh < 0) {
    return EvChargeNotice{"energy_negative",
                          {{"energy_kwh", energy_kwh}},
                          "Станция сообщила отрицательный расход энергии: " + kwh_text(energy_kwh)};
  }
  // A session's meter may only grow, apart from rounding. With 12.3456 recorded, 12.3452 passes
  // (12.3457 is not below it) and 12.34 is refused. A recorded value that is not finite is
  // ignored, as there is nothing to compare with.
  if (recorded_kwh && std::isfinite(*recorded_kwh) && energy_kwh + kEvMeterRounding < *recorded_kwh) {
    return EvChargeNotice{
        "meter_decreased",
        {{"energy_kwh", energy_kwh}, {"recorded_kwh", *recorded_kwh}},
        "Показание счётчика сессии уменьшилось: " + kwh_text(energy_kwh) + " после " + kwh_text(*recorded_kwh)};
  }
  // An absent, non-finite or non-positive power switches this rule off instead of refusing every
  // charge.
  if (bounds.power_kw && std::isfinite(*bounds.power_kw) && *bounds.power_kw > 0) {
    // A start later than `now` counts as no time passed, and the grace is added after that, so the
    // window is at least 60 seconds. For 60 kW begun 9 minutes ago the window is 10 minutes, which
    // allows 10 kWh plus the rounding.
    const auto elapsed = std::max(now - began, std::chrono::nanoseconds(0)) + kEvClockGrace;
    const double hours = std::chrono::duration<double, std::ratio<3600>>(elapsed).count();
    if (energy_kwh > *bounds.power_kw * hours + kEvMeterRounding) {
      // The window the bound used, to the second (rounded down, so the words never claim more
      // time than was allowed for).
      const auto seconds = std::chrono::floor<std::chrono::seconds>(elapsed).count();
      std::string window;
      // Zero seconds are left out of the words: 600 gives "10 мин", 630 gives "10 мин 30 с".
      if (seconds >= 60) window = std::to_string(seconds / 60) + " мин";
      if (seconds % 60 != 0 || seconds < 60)
        window += (window.empty() ? "" : " ") + std::to_string(seconds % 60) + " с";
      return EvChargeNotice{
          "energy_above_power",
          {{"energy_kwh", energy_kwh}, {"power_kw", *bounds.power_kw}, {"seconds", static_cast<double>(seconds)}},
          "Станция сообщила " + kwh_text(energy_kwh) + " — больше, чем коннектор мощностью " +
              types::plain_double_text(*bounds.power_kw) + " кВт может отдать за " + window};
    }
  }
  // A limit of zero or less means no limit. The comparison is made in double, but the words print
  // the decimal as it was set.
  if (bounds.session_limit_kwh && bounds.session_limit_kwh->signum() > 0 &&
      energy_kwh > bounds.session_limit_kwh->to_f64() + kEvMeterRounding) {
    return EvChargeNotice{"energy_above_session_limit",
                          {{"energy_kwh", energy_kwh}, {"limit_kwh", bounds.session_limit_kwh->to_f64()}},
                          "Станция сообщила " + kwh_text(energy_kwh) + " — больше предела одной зарядки колонки (" +
                              bounds.session_limit_kwh->to_string() + " кВт·ч)"};
  }
  return std::nullopt;
}

std::optional<std::string> refused_ev_energy(double energy_kwh, std::optional<double> recorded_kwh,
                                             const EvFigureBounds& bounds, const types::UtcTime& began,
                                             const types::UtcTime& now) {
  auto notice = ev_energy_refusal(energy_kwh, recorded_kwh, bounds, began, now);
  if (!notice) return std::nullopt;
  return std::move(notice->words);
}

std::chrono::milliseconds ev_start_wait() {
  // Worked out once, on the first call, and kept for the life of the process; changing the
  // variable later has no effect.
  static const std::chrono::milliseconds wait = [] {
    const std::chrono::milliseconds standard = kEvStartWait;
    const char* text = std::getenv("DORVANT_TEST_EV_START_WAIT_MS");
    if (text == nullptr) return standard;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    // The whole text must be a number from 0 to 600000: "1500" is taken, while an empty text,
    // "1500x" or "-1" gives the standard wait. A number too large for long is clamped by strtol
    // and so falls out of the range as well.
    if (end == text || *end != '\0' || ms < 0 || ms > 600'000) return standard;
    return std::chrono::milliseconds(ms);
  }();
  return wait;
}

EvChargeNotice ev_unstarted_charge_notice(bool connector_free, std::chrono::minutes waited) {
  // A free connector decides the notice by itself; `waited` matters only in the other case.
  if (connector_free) {
    return EvChargeNotice{
        "unstarted_connector_free",
        {},
        "Зарядка не началась: коннектор свободен, и у станции нет сессии этого заказа. Строка закрыта на 0 кВт·ч, "
        "заказ можно закрыть или отменить"};
  }
  return EvChargeNotice{"unstarted_after_wait",
                        {{"minutes", static_cast<double>(waited.count())}},
                        "Зарядка не началась за " + std::to_string(waited.count()) +
                            " мин: у станции нет сессии этого заказа. Строка закрыта на 0 кВт·ч, заказ можно закрыть "
                            "или отменить"};
}

std::string ev_unstarted_notice(bool connector_free, std::chrono::minutes waited) {
  return ev_unstarted_charge_notice(connector_free, waited).words;
}

std::expected<EvOrderSession, csms::CsmsError> look_up_order_session(const csms::TransactionsClient& client,
                                                                     const std::string& charge_point,
                                                                     std::optional<std::uint32_t> connector,
                                                                     const std::string& order_id) {
  EvOrderSession seen;
  if (connector) {
    auto running = client.connector_transaction(charge_point, *connector);
    // A failed request is returned as an error, not as "no session", so that a caller does not
    // take an unreachable service for a charge that never began.
    if (!running) return std::unexpected(std::move(running.error()));
    if (running->data) {
      if (running->data->external_order_id == order_id) {
        seen.session = std::move(*running->data);
        return seen;
      }
      // The connector is running a session of another order. The list is still read, because this
      // order's session may be there, and the flag stays set in the answer either way.
      seen.connector_busy = true;
    }
  }
  for (std::uint32_t page = 1; page <= kSessionPageLimit; ++page) {
    auto read = client.list_transactions(page, kSessionPageSize);
    // A failure on any page fails the whole lookup, even after earlier pages were read without a
    // match.
    if (!read) return std::unexpected(std::move(read.error()));
    for (auto& t : read->items) {
      if (t.external_order_id == order_id) {
        seen.session = std::move(t);
        return seen;
      }
    }
    // Pages count from 1, so a total of 3 reads pages 1, 2 and 3. An empty page also ends the
    // reading, whatever total was reported.
    if (read->items.empty() || page >= read->total_pages) break;
  }
  if (connector && !seen.connector_busy) {
    // The status is only a hint: when the request fails, the charge point is offline or the
    // connector is not listed, both flags stay false and the lookup still succeeds.
    if (auto point = client.charge_point(charge_point); point && point->data && point->data->is_online) {
      for (const auto& c : point->data->connectors) {
        if (c.connector_id != *connector) continue;
        // Free and engaged are not opposites. A status outside both sets, such as "Faulted",
        // leaves both false, so a caller must not read "not free" as "charging".
        seen.connector_free = same_word(c.status, "Available");
        for (const char* engaged : {"Preparing", "Charging", "SuspendedEV", "SuspendedEVSE", "Finishing"})
          seen.connector_engaged = seen.connector_engaged || same_word(c.status, engaged);
      }
    }
  }
  return seen;
}

}  // namespace dorvant::usecases
