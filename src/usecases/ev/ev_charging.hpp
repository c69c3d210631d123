#pragma once
// Starting and stopping an EV charge from the till.
//
// The start stores the sale first (a SaleDispenser order with one line of the connector's product
// at its sale price and one fuelling order, in one transaction), makes it an active order and
// tells the front end, and only then asks the service for a remote start on the connector, with
// the order's id as `external_order_id` and a limit from the preset (Energy kWh, Soc percent,
// Amount as the energy it buys). When no client is connected, or the service plainly refuses or
// cannot be reached, the order is cancelled again (holds given back, rows marked deleted). A start
// whose outcome stayed unknown (an attempt timed out after it went out) is asked about first: a
// session of the order keeps it, and so does its connector taken up (Preparing, Charging, …: the
// start's trace); no trace of one cancels it, a service that cannot be asked leaves it waiting for
// its session. A charger without a charge point id stores nothing. Until the start has its answer
// the charge is in flight (EvStartInFlight): its close and stop are refused with words.
//
// The stop finds the charger's running transaction (the open orders in memory, then in the
// database, then the service per connector) and asks for a remote stop, else a force stop; the
// order is billed when the service reports the end (ev_sessions.hpp). A charge of the charger
// that has no session yet is settled with the service (settle_untied_charge): ended at 0 kWh when
// the service shows none and the connector is free.
//
//   auto order = DORVANT_TRY(start_ev_charging(env, device_id, dto));
//   DORVANT_TRY(stop_ev_charging(env, dispenser_id));

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/ev_records.hpp"
#include "records/order_records.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// The refusal of a start while no shift is open, as the page receives it (no kind in front).
inline constexpr std::string_view kEvNoOpenShift = "Смена не открыта";
// A charge is sold within a shift: false while none is open (the start then stores and sends
// nothing).
bool ev_start_allowed(const station::CurrentShift& shift);

// The limit sent with a remote start: ("energy", kWh), ("soc", percent), or none.
std::optional<std::pair<std::string, double>> ev_charge_limit(records::PresetType type,
                                                              const types::Decimal& preset_value,
                                                              const types::Decimal& product_price);

// The EV order of a start, in one transaction (Database on failure; Dispenser("Error on save EV
// order item: <error>") when the line is refused); the rows are created at `now`, the order with
// `comment` when one is given.
[[nodiscard]] types::Result<records::OrderEntity> create_ev_order(
    const database::DataStore& store, const std::string& device_id, const records::NozzleEntity& nozzle,
    records::PresetType preset_type, const types::Decimal& preset_value, const types::UtcTime& now,
    const std::optional<std::string>& comment = std::nullopt);
// The same rows written on `conn`, inside the caller's transaction.
[[nodiscard]] types::Result<records::OrderEntity> insert_ev_order(
    const database::Conn& conn, const std::string& device_id, const records::NozzleEntity& nozzle,
    records::PresetType preset_type, const types::Decimal& preset_value, const types::UtcTime& now,
    const std::optional<std::string>& comment = std::nullopt);

// The whole start; the new order, or the failure (Dispenser texts as the front end shows them).
[[nodiscard]] types::Result<records::OrderEntity> start_ev_charging(const EvEnv& env, const std::string& device_id,
                                                                    const records::EvStartChargingDTO& dto);

// The whole stop; success means the service accepted a stop, the order stays open until it is
// billed.
[[nodiscard]] types::Result<void> stop_ev_charging(const EvEnv& env, const std::string& dispenser_id);

}  // namespace dorvant::usecases
