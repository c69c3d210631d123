#pragma once
// A nozzle's flow bound of its own: the whole litres a minute no reading of its totaliser may
// stand past (over the time since the nozzle was last read, with kNozzleFlowSlackSeconds), in
// place of the default kNozzleFlowLitresAMinute. The answer path reads it with the nozzle's record
// of readings (repositories::find_totaliser_reach).
//
//   const auto in_effect = DORVANT_TRY(save_nozzle_flow_bound(store, "n1", 60, now));   // 60
//   const auto back = DORVANT_TRY(save_nozzle_flow_bound(store, "n1", std::nullopt, now));   // the default
//   const auto shown = DORVANT_TRY(get_nozzle_flow_bound(store, "n1"));   // {none, the default}

#include <cstdint>
#include <optional>
#include <string>

#include "database/data_store.hpp"
#include "records/equipment_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// The refusal of a bound out of range, in words.
inline constexpr const char* kNozzleFlowBoundRefused =
    "the flow bound of a nozzle is a whole number of litres a minute from 1 to 1000";

// Sets the live nozzle's bound (none: the default again); the bound in effect, in litres a minute.
// Validation(kNozzleFlowBoundRefused) for a bound below 1 or past 1000, Dispenser("nozzle_not_found")
// for a nozzle that is not there.
[[nodiscard]] types::Result<std::int64_t> save_nozzle_flow_bound(const database::DataStore& store,
                                                                 const std::string& nozzle_id,
                                                                 std::optional<std::int64_t> litres_per_minute,
                                                                 const types::UtcTime& now);

// The live nozzle's bound of its own and the bound in effect; Dispenser("nozzle_not_found") for a
// nozzle that is not there.
[[nodiscard]] types::Result<records::NozzleFlowBound> get_nozzle_flow_bound(const database::DataStore& store,
                                                                            const std::string& nozzle_id);

}  // namespace dorvant::usecases
