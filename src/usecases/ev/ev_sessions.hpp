#pragma once
// A charging session as the service reports it: the transaction tied to its order, the meter
// followed on the open line with the automatic stop at the preset energy, the order finalised at
// the till's price when the session ends, and the sessions that ended unheard recovered after a
// (re)connect. An event names its order by `external_order_id` alone; one order's events are
// handled one at a time, in arrival order (its lane), and every event then reaches the front end
// as "CsmsEvent".
//
//   dispatch_csms_event(env, std::move(event));       // from the listener: queued on the order's lane
//   recover_ev_sessions(env, *client);                // after each connect, and once at start-up
//
// Money and energy are exact decimals in the rows; the front-end events carry doubles.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/csms_event.hpp"
#include "records/ev_records.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "usecases/ev/ev_charge_checks.hpp"
#include "database/data_store.hpp"
#include "peers/csms/csms_transactions.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// The front-end event with the words the operator reads about an order's charge: a figure of the
// service not billed, a charge ended because its session never began. {"message", "order_id"}.
inline constexpr std::string_view kEvChargeNoticeEvent = "ev_charging_notice";

// The words of a close or a stop refused while the till's own remote start for the charge waits
// for the service's answer.
inline constexpr std::string_view kEvStartInFlight =
    "Станция ещё не ответила на запуск зарядки: дождитесь её ответа, затем остановите зарядку или закройте заказ";

// The remote starts on their way: an order's start counts from the moment its order is stored
// until the start has its answer (and its unknown outcome was asked about). A charge whose start is
// in flight is no charge without a session: it is not ended at 0 kWh, stopped or closed meanwhile.
// Held in this process only (after a restart the start's outcome is the recovery's to find).
class EvStartInFlight {
 public:
  EvStartInFlight(std::string order_id, std::string nozzle_id);
  ~EvStartInFlight();
  EvStartInFlight(const EvStartInFlight&) = delete;
  EvStartInFlight& operator=(const EvStartInFlight&) = delete;

 private:
  std::string order_id_;
};
bool ev_start_in_flight(const std::string& order_id);
// True when a start is in flight on one of the nozzles.
bool ev_start_in_flight_on(const std::vector<std::string>& nozzle_ids);

// The state of charge of a meter value: truncated toward zero, saturating at the 32-bit limits,
// 0 for a value that is not a number.
std::int32_t soc_percent_of(double soc);

// The end of the session `transaction_id` of the order, at `energy_kwh` (a figure that cannot be
// true, refused_ev_energy, is not billed: the charge is held with its words, the notice emitted,
// false): on the first line whose
// fuelling order carries the transaction (else on the order's running charge that has no
// transaction yet, which is tied to this one: its start was never heard), in one transaction, the
// fuelling order (energy, power 0,
// d_move now, volume = the energy, amount = volume × the line's price), the line's count and cost
// and the order's total over its live lines; the till's entry replaced, "HubEvent" ActiveOrder and
// "ev_charging_stopped" emitted. A charge that had ended before, an order closed or deleted, or no
// such line: nothing is written or emitted (false). `total_cost`, the service's own figure, is
// only compared and logged. The charge ends, and its rows are stamped, at `now`.
// `guessed`: the figures are the till's own (the recovery found no session of the transaction),
// and the end is kept as a guess. The service's own end of a charge finished on a guess bills it
// at the service's figure while its order is open (true); once the order was closed at the guess,
// the energy past the billed count is billed once as an order of its own at the line's price,
// made open on the till (true), the closed order unchanged. Any other end of a finished charge
// changes nothing.
[[nodiscard]] types::Result<bool> finalize_ev_charge(const database::DataStore& store, station::ActiveOrders& active,
                                                     const EvEmit& emit, const std::string& order_id,
                                                     std::int32_t transaction_id, double energy_kwh,
                                                     std::optional<double> total_cost, const types::UtcTime& now,
                                                     bool guessed = false);

// TransactionStarted: the transaction written into the order's running charge that has none yet
// (and into the till's entry), "HubEvent" ActiveOrder with the order. A start for an order whose
// charge is finished, paid or closed, or already tied to another session, changes nothing (it is
// logged).
[[nodiscard]] types::Result<void> link_transaction_to_order(const EvEnv& env, const std::string& order_id,
                                                            std::int32_t transaction_id);

// A meter value of the order's open charge (energy kWh, power kW, state of charge %; an absent
// reading keeps the stored one; a reading whose energy cannot be true is not taken, only logged
// and told as a notice): the fuelling order, the line and the order's total follow, then
// "HubEvent" ActiveOrder and "ev_charging_update". At or above the energy preset the service is
// asked to stop the session (in the background, one request in flight per order). A charge that
// has ended changes nothing.
[[nodiscard]] types::Result<void> handle_meter_values(const EvEnv& env, const std::string& order_id,
                                                      std::optional<double> energy_kwh, std::optional<double> power_kw,
                                                      std::optional<std::int32_t> soc_percent);

// A session the service runs for the order written into its running charge that has no transaction
// yet, and into the till's entry; "HubEvent" ActiveOrder. False when no such charge is left.
[[nodiscard]] types::Result<bool> tie_running_session(const database::DataStore& store, station::ActiveOrders& active,
                                                      const EvEmit& emit, const std::string& order_id,
                                                      std::int32_t transaction_id, const types::UtcTime& now);

// The order's running charge that has no transaction ended at 0 kWh (its session never began):
// the rows in one transaction, the till's entry replaced, "HubEvent" ActiveOrder and the notice
// (kEvChargeNoticeEvent) with `notice`. False when no such charge is left.
[[nodiscard]] types::Result<bool> end_unstarted_charge(const database::DataStore& store, station::ActiveOrders& active,
                                                       const EvEmit& emit, const std::string& order_id,
                                                       const EvChargeNotice& notice, const types::UtcTime& now);

// The figure a held charge is settled at: the last reading that passed the checks, or 0.
enum class EvSettleAt { LastChecked, Zero };
// The words of a settlement asked of an order with no held charge.
inline constexpr std::string_view kEvNotHeld =
    "Зарядка заказа не задержана: рассчитывать по проверенному показанию или по 0 нечего";
// A held charge settled: the charge, its session, the service's refused figure kept on its hold,
// and the figure billed.
struct SettledEvHold {
  std::string order_id;
  std::string fueling_order_id;
  std::optional<std::int32_t> transaction_id;
  std::optional<double> refused_kwh;
  double settled_kwh = 0;
  types::Decimal amount;
};
// The order's held charges ended at `at` (energy × the line's price), each in one transaction that
// writes only while it is still held and running, so a second call at once settles nothing; the
// till's entry replaced and "HubEvent" ActiveOrder emitted. The order may then be closed. Refused
// (Validation, kEvNotHeld) when the order has no held charge left; the caller holds the order's
// write lock.
[[nodiscard]] types::Result<std::vector<SettledEvHold>> settle_held_ev_charges(
    const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit, const std::string& order_id,
    EvSettleAt at, const types::UtcTime& now);
// The till's held charges still open on live, open orders, oldest first: each with the service's
// refused figure, the last one that passed the checks, and why, as the check words it again from
// the figures it was held on (its connector's bounds as stored now).
[[nodiscard]] types::Result<std::vector<records::EvHeldCharge>> held_ev_charges(const database::DataStore& store);
// What became of an order's charge that had no session on the till.
enum class UntiedCharge {
  Settled,  // billed with the session's end, ended at 0 kWh, or nothing left to settle
  Running,  // the service runs its session: now tied to it
  Waiting,  // no session yet, and the charge may still begin
  Unknown,  // the service could not be asked (or a write failed): nothing changed
};

// Asks the service about the order's running charge that has no transaction (look_up_order_session
// on its connector): a session of the order still running is tied to it, one that ended is billed
// with its energy (checked); without one the charge ends at 0 kWh when its connector is free and
// `end_if_free`, or once it has waited kEvStartWait (ev_start_wait), unless its meter has moved (a
// session then delivers to it), its start is still in flight, or its connector is taken up with no
// other session on it (the session is on its way). Logs each outcome.
UntiedCharge settle_untied_charge(const database::DataStore& store, station::ActiveOrders& active, const EvEmit& emit,
                                  const csms::TransactionsClient& client, const std::string& order_id, bool end_if_free,
                                  const types::UtcTime& now);

// The body of one event: its order's work (when it names one) on the order's lane, then
// "CsmsEvent" with the event. Without a store the event only goes on to the front end. A session
// that begins, or ends having delivered energy, for a till order whose charge was ended at 0 kWh,
// cancelled or closed before it (no line carries its transaction) is billed as an order of its own
// made from it (the connector, preset and line price of the order it names; its comment names that
// order and the session), the operator told in words ("ev_charging_notice"); its later events go to
// that order.
void dispatch_csms_event(const EvEnv& env, records::CsmsEvent event);

// The sessions the till's open orders still wait for, looked up in every page of the service's
// transaction list: a fuelling line with a transaction and no d_move by that transaction; a
// running charge on an EV connector without one (its start never heard) by the order's id, the
// session's `external_order_id`. Ended ones are finalised with the service's energy; unknown ones
// with a transaction with the energy the line holds (those without one stay as they are: their
// start may still be on its way); running ones are left to the events, an untied charge tied to
// its transaction first; an untied charge not listed once it has waited kEvStartWait is settled by
// settle_untied_charge. The sessions of charges finished on the till's figures in the last day
// (`ev_guessed_ends`) are looked up by their transaction too, and one listed ended with its energy
// is finished as its event would (finalize_ev_charge), its order open or closed. One recovery at a
// time; each write runs on its order's lane.
void recover_ev_sessions(const EvEnv& env, const csms::CsmsClient& client);

}  // namespace dorvant::usecases
