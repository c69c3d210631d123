#pragma once
// The SQL of EV charging orders: the charging line's fuelling order as the charge starts, as its
// meter moves and as it ends. Every write of a running charge touches the fuelling order only
// while it has no d_move and its line and order are live and open, so a late meter value or a
// repeated stop never changes a finished line or a closed order; the line and the order's total
// (the sum of its live lines) follow in the same transaction.
//
// None of these writes a change record: the order is queued whole when it is closed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/order_records.hpp"
#include "database/data_store.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// The fuelling order of a new charge on its stored line: the preset split as for a pour, except
// that a state-of-charge preset is kept as `preset_soc` (the percent) with `preset_volume` 0, so
// it never reads as an energy limit.
[[nodiscard]] types::Result<records::FuelingOrderEntity> insert_ev_fueling_order(const database::Conn& db,
                                                                                 const records::OrderItemEntity& line,
                                                                                 const FuelingPreset& preset,
                                                                                 const types::UtcTime& now);

// The service's transaction written into the fuelling order (finished or not).
[[nodiscard]] types::Result<bool> link_ev_transaction(const database::Conn& db, const std::string& fueling_order_id,
                                                      std::int32_t transaction_id, std::string_view now);
// The service's transaction written into a running charge that has none yet; false (nothing
// written) when the charge has ended or carries a transaction already.
[[nodiscard]] types::Result<bool> tie_ev_transaction(const database::Conn& db, const std::string& fueling_order_id,
                                                     std::int32_t transaction_id, std::string_view now);

// One meter value of a running charge. A reading that is absent keeps the stored one; volume and
// amount (with the line's count and cost) only with an energy.
struct EvMeterWrite {
  std::string fueling_order_id;
  std::string line_id;
  std::string order_id;
  std::optional<double> energy_kwh;
  std::optional<double> power_kw;
  std::optional<std::int32_t> soc_percent;
  std::optional<types::Decimal> volume;
  std::optional<types::Decimal> amount;
  std::string now;
};
// True when the charge was still open and the values were written.
[[nodiscard]] types::Result<bool> write_ev_meter_values(const database::Conn& db, const EvMeterWrite& write);

// The end of a charge: energy, power 0, d_move, volume and amount on the fuelling order (and its
// transaction, when it had none), the line's count, cost and updated_at, the order's total and
// updated_at.
struct EvFinalWrite {
  std::string fueling_order_id;
  std::string line_id;
  std::string order_id;
  std::int32_t transaction_id = 0;
  double energy_kwh = 0;
  types::Decimal volume;
  types::Decimal amount;
  types::UtcTime moved_at;
  std::string now;
  bool guessed = false;  // the till's own figures, the service listing no session: kept in `ev_guessed_ends`
};
// True when the charge was open and is now finished; false (nothing written) for a charge that
// had ended before, carries another transaction, or whose order is closed or deleted.
[[nodiscard]] types::Result<bool> write_ev_final(const database::Conn& db, const EvFinalWrite& write);
// The service's own end of a charge finished on a guess (`ev_guessed_ends`) under the same
// transaction, its order still live and open: the charge, its line and the order's total take the
// service's figures, and the guess is forgotten. False (nothing written) for any other charge.
[[nodiscard]] types::Result<bool> rebill_guessed_ev_end(const database::Conn& db, const EvFinalWrite& write);
// The guess of a charge finished under this transaction forgotten, its order closed (and its
// charge, line and order live): the service's end came after the order was paid at the guess.
// False (nothing written) when there is no such guess or the order is open or deleted.
[[nodiscard]] types::Result<bool> forget_guessed_ev_end_of_closed_order(const database::Conn& db,
                                                                        const std::string& fueling_order_id,
                                                                        std::int32_t transaction_id);
// The guess of a charge finished under this transaction forgotten, its order deleted since (the
// charge and its line deleted with it): the service's end came after the order, finished at the
// guess, was deleted. False (nothing written) when there is no such guess or the order is live.
[[nodiscard]] types::Result<bool> forget_guessed_ev_end_of_deleted_order(const database::Conn& db,
                                                                         const std::string& fueling_order_id,
                                                                         std::int32_t transaction_id);
// The line of `order_id`, a deleted order, whose charge was finished on a guess under this
// transaction and that guess is still kept: its id; none.
[[nodiscard]] types::Result<std::optional<std::string>> guessed_ev_line_of_deleted_order(const database::Conn& db,
                                                                                         const std::string& order_id,
                                                                                         std::int32_t transaction_id);
// Whether the charge was finished on a guess under this transaction (`ev_guessed_ends`).
[[nodiscard]] types::Result<bool> ev_end_guessed(const database::Conn& db, const std::string& fueling_order_id,
                                                 std::int32_t transaction_id);

// The end of a charge the service never began (no transaction): 0 kWh, power 0, d_move, volume
// and amount 0 on the fuelling order, the line's count and cost 0, the order's total over its
// live lines. False (nothing written) when the charge has ended, carries a transaction or a
// meter reading above 0, is held after an end the service reported (a Manager settles it), or
// its order is closed or deleted.
struct EvUnstartedEnd {
  std::string fueling_order_id;
  std::string line_id;
  std::string order_id;
  types::UtcTime moved_at;
  std::string now;
};
[[nodiscard]] types::Result<bool> end_unstarted_ev_charge(const database::Conn& db, const EvUnstartedEnd& end);

// The charger behind a nozzle as the stored rows give it: the charge point, the connector's number
// and power, and the charger's limit for one charge (its single-pour limit, in kWh). None for a
// nozzle that is no live connector of a live EV charger.
struct EvConnectorRow {
  std::string charge_point_id;
  std::optional<std::uint32_t> connector_id;
  std::optional<double> max_power_kw;
  std::optional<types::Decimal> session_limit_kwh;
};
[[nodiscard]] types::Result<std::optional<EvConnectorRow>> find_ev_connector(const database::Conn& db,
                                                                             const std::string& nozzle_id);

// A charge whose end the till did not bill because the service's figure could not be true: the
// words the operator reads and the figure refused (`ev_charge_holds`, this till only). One per
// fuelling order; a later refusal replaces the words and the time it was held.
struct EvChargeHold {
  std::string fueling_order_id;
  std::string order_id;
  std::optional<std::int32_t> transaction_id;
  std::optional<double> energy_kwh;
  std::string message;
};
[[nodiscard]] types::Result<void> keep_ev_charge_hold(const database::Conn& db, const EvChargeHold& hold,
                                                      std::string_view now);
// The words of the held charges of the order that are still open, in no set order.
[[nodiscard]] types::Result<std::vector<EvChargeHold>> open_ev_charge_holds(const database::Conn& db,
                                                                            const std::string& order_id);

// A held charge of an open order, with what the screens show of it: when it was held, the last
// figure that passed the checks, its connector and when it began.
struct EvHeldChargeRow {
  EvChargeHold hold;
  std::string held_at;
  std::optional<double> checked_kwh;
  std::string nozzle_id;
  std::string began_at;
};
// Every held charge still open on a live, open order, oldest hold first.
[[nodiscard]] types::Result<std::vector<EvHeldChargeRow>> open_held_ev_charges(const database::Conn& db);

// The end of a held charge at a figure the till chose (the last sound reading, or 0): energy,
// power 0, d_move, volume and amount on the fuelling order, the line's count and cost, the order's
// total. The hold's row, with the service's refused figure, stays beside it. False (nothing
// written) when the charge is not held, has ended, or its order is closed or deleted.
struct EvHoldSettle {
  std::string fueling_order_id;
  std::string line_id;
  std::string order_id;
  double energy_kwh = 0;
  types::Decimal volume;
  types::Decimal amount;
  types::UtcTime moved_at;
  std::string now;
};
[[nodiscard]] types::Result<bool> settle_ev_charge_hold(const database::Conn& db, const EvHoldSettle& settle);

// The order made of its own for a session of `order_id` (its comment names that order) whose
// charging line carries the service's transaction, deleted or not (the live one first); none.
[[nodiscard]] types::Result<std::optional<std::string>> own_order_of_ev_session(const database::Conn& db,
                                                                                std::int32_t transaction_id,
                                                                                const std::string& order_id);

// The order's first charging line without a transaction, deleted or not: its connector, price and
// energy preset (kWh; 0 for none).
struct EvOrderLine {
  std::string nozzle_id;
  types::Decimal price;
  types::Decimal preset_kwh;
};
[[nodiscard]] types::Result<std::optional<EvOrderLine>> find_untied_ev_line(const database::Conn& db,
                                                                            const std::string& order_id);

// The orders whose charge, begun at or after `since`, ended at 0 kWh without a session or was
// cancelled, and that no order made of its own for a session names: a session may still have
// begun for them unheard.
[[nodiscard]] types::Result<std::vector<std::string>> ev_orders_ended_unstarted(const database::Conn& db,
                                                                                std::string_view since);

// A charge finished on a guess that the service's own end has not yet replaced: its order and the
// session's transaction.
struct EvGuessedEnd {
  std::string order_id;
  std::int32_t transaction_id = 0;
};
// The guesses kept at or after `since`, their charge and line live (their order open or closed),
// or their order deleted since (the charge and line deleted with it).
[[nodiscard]] types::Result<std::vector<EvGuessedEnd>> ev_guessed_ends_since(const database::Conn& db,
                                                                             std::string_view since);

}  // namespace dorvant::repositories
