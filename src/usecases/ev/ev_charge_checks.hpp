#pragma once
// What the till believes of the charging service before it bills a charge, and what it asks the
// service about a charge whose start it has not seen taken.
//
// A session's energy is billed only when it can be true: a number of kWh, not negative, never
// below what the session's meter said before, within what the connector can deliver in the time
// since the charge began (its power over those minutes and one more), and within the charger's
// limit for one charge. A figure past these is not billed; the words of why go to the log and to
// the operator.
//
//   if (auto why = refused_ev_energy(12.3, line_kwh, bounds, began, now)) log(*why);
//   auto seen = look_up_order_session(client, "CP-1", 2, order_id);   // the service's view
//
// A charge whose session never begins is ended at 0 kWh once the service shows none for its order:
// at once when the operator ends it and the connector is free, else after kEvStartWait.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peers/csms/csms_transactions.hpp"
#include "records/csms_records.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// How long a charge may wait for its session (a car plugged in, the charger starting) before the
// till, seeing none at the service, ends it at 0 kWh.
inline constexpr std::chrono::minutes kEvStartWait{10};
// The wait the rule applies: kEvStartWait, or for a test DORVANT_TEST_EV_START_WAIT_MS=<milliseconds>
// (read once; 0 … 600000, anything else keeps kEvStartWait), so a run need not wait it out.
std::chrono::milliseconds ev_start_wait();

// What bounds a session's energy: the connector's power and the charger's limit for one charge.
struct EvFigureBounds {
  std::optional<double> power_kw;
  std::optional<types::Decimal> session_limit_kwh;
};

// A notice about a charge: the code and figures the screens word it from, in their language and
// number form ("meter_decreased" with energy_kwh 0.05 and recorded_kwh 0.37), and the words the
// log keeps.
struct EvChargeNotice {
  std::string code;
  std::vector<std::pair<std::string, double>> figures;
  std::string words;
};

// Why `energy_kwh` cannot be a session's energy on a charge that began at `began` and whose meter
// said `recorded_kwh` so far; none when it can be billed. Codes: "energy_not_a_number",
// "energy_negative" (energy_kwh), "meter_decreased" (energy_kwh, recorded_kwh),
// "energy_above_power" (energy_kwh, power_kw, minutes), "energy_above_session_limit"
// (energy_kwh, limit_kwh).
std::optional<EvChargeNotice> ev_energy_refusal(double energy_kwh, std::optional<double> recorded_kwh,
                                                const EvFigureBounds& bounds, const types::UtcTime& began,
                                                const types::UtcTime& now);
// The words of ev_energy_refusal.
std::optional<std::string> refused_ev_energy(double energy_kwh, std::optional<double> recorded_kwh,
                                             const EvFigureBounds& bounds, const types::UtcTime& began,
                                             const types::UtcTime& now);

// A charge ended at 0 kWh because its session never began: the connector was found free
// ("unstarted_connector_free"), or the session did not begin within `waited`
// ("unstarted_after_wait", minutes).
EvChargeNotice ev_unstarted_charge_notice(bool connector_free, std::chrono::minutes waited);
// The words of ev_unstarted_charge_notice.
std::string ev_unstarted_notice(bool connector_free, std::chrono::minutes waited);

// What the service shows of the session the till started for an order on one connector.
struct EvOrderSession {
  std::optional<records::CsmsTransaction> session;  // the order's, running or ended
  bool connector_busy = false;                      // another session runs on the connector
  bool connector_free = false;  // no session runs there and its charge point, online, says Available
  // No session of another order runs there and its charge point says it is taken up (Preparing,
  // Charging, SuspendedEV, SuspendedEVSE, Finishing): right after the till's own start, a trace of it.
  bool connector_engaged = false;
};

// The connector's running transaction first (the order's when it names the order), then every page
// of the service's list for a session under the order, then the connector's status. The error of a
// look-up that could not be read (the status alone may go unread: the connector then counts as not
// free).
std::expected<EvOrderSession, csms::CsmsError> look_up_order_session(const csms::TransactionsClient& client,
                                                                     const std::string& charge_point,
                                                                     std::optional<std::uint32_t> connector,
                                                                     const std::string& order_id);

}  // namespace dorvant::usecases
