#pragma once
// The use cases of the dispensers and their nozzles. Each write runs in one transaction with its
// change record; after the commit the dispenser map and the nozzle index follow, which asks for
// a port reload.
//
// Saving or restoring keeps what the map's entry knows at run time (fuelling state, selected
// nozzle, error, settle window, the nozzles' fuelling orders): only the configuration changes,
// so a save during a pour does not lose it. Deleting a dispenser or nozzle that a pour under way
// uses is refused with "dispenser_error.fueling_in_progress".
//
// The addressing rules are in dispenser_addressing.hpp; nozzle addresses are also unique per
// port among the fuel dispensers the map holds on it (except Sanki, which addresses by side).

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "station/command_context.hpp"
#include "station/port_manager.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

types::AppError err_fueling_in_progress();
// A nozzle with a fuelling order, or a dispenser reporting a pour started.
bool pour_under_way(const records::DispenserEntity& dispenser);

// ---- Dispensers ----
Result<std::vector<records::DispenserEntity>> get_all_dispensers(const database::DataStore& store);
Result<records::DispenserEntity> save_dispenser(const station::CommandContext& ctx, const records::DispenserDTO& dto,
                                                const sync::ChangeStamp& stamp);
// Soft-deletes the live nozzles one by one (a failure is logged and skipped), then the
// dispenser; 1.
Result<std::int64_t> delete_dispenser(const station::CommandContext& ctx, std::string_view id,
                                      const types::UtcTime& now);
// The dispenser alone comes back; its nozzles stay deleted until each is restored.
Result<records::DispenserEntity> restore_dispenser(const station::CommandContext& ctx, std::string_view id,
                                                   const types::UtcTime& now);
Result<std::int64_t> delete_dispenser_permanent(const station::CommandContext& ctx, std::string_view id);

// ---- Nozzles ----
Result<std::vector<records::NozzleEntity>> get_nozzles(const database::DataStore& store, std::string_view dispenser_id);
Result<std::vector<records::NozzleEntity>> get_all_nozzles(const database::DataStore& store);
Result<records::NozzleEntity> save_nozzle(const station::CommandContext& ctx, const records::NozzleDTO& dto,
                                          const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_nozzle(const station::CommandContext& ctx, std::string_view id, const types::UtcTime& now);
Result<records::NozzleEntity> restore_nozzle(const station::CommandContext& ctx, std::string_view id,
                                             const types::UtcTime& now);
Result<std::int64_t> delete_nozzle_permanent(const station::CommandContext& ctx, std::string_view id);

// ---- Rows the central server wrote ----
// Whether a received row of `entity_type` is one the running dispensers are driven and sold from:
// a port or a dispenser (the polling plan), a nozzle (its dispenser and tank), a tank (its fuel),
// a product or a price (the fuel's sale price).
bool received_row_moves_dispensers(std::string_view entity_type);
// The running dispensers take such a row once it is written, as they take the same change made at
// the till: the next sale on the nozzle is priced and stocked from it, and the ports are reloaded
// when their layout changed. A nozzle moved to another tank leaves the move on its record of
// totaliser readings, as save_nozzle does. A nozzle or dispenser the server deleted leaves the
// map unless a sale is open on it (that sale ends first; it is gone at the next start). A failure
// is one warning; the row stays written and the dispensers take it at the next start.
void take_received_row(const station::CommandContext& ctx, std::string_view entity_type, std::string_view id);

// ---- Prices dated to start later ----
inline constexpr std::chrono::seconds kStartedPricePeriod{1};
// A price dated to start later takes effect at its start with nothing written then: the running
// dispensers and the screens take it (station::apply_started_prices) and each product changed goes
// on to the EV connectors that sell it (post_ev_price). The start-up runs it every
// kStartedPricePeriod.
void take_started_prices(const station::CommandContext& ctx);

// ---- Diagnostic reads ----
// Queues a read for the nozzle's pump and answers at once; the pump's answer reaches the front
// end later as a "HubEvent". "dispenser_error.dispenser_not_found" when no dispenser with a port
// holds the nozzle, "validation_error.command_not_supported_by_protocol" when the port's
// protocol has no such read (ReadConfig, ReadSoftwareVersion, ReadVolumeUnit, ReadAllTotals,
// ReadMoneyTotalizer, ReadVolumeTotalizer).
Result<bool> send_diagnostic_read(const station::CommandContext& ctx, const std::string& nozzle_id,
                                  station::DispenserCommandKind read);

}  // namespace dorvant::usecases
