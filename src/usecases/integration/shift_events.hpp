#pragma once
// The shift object of the events "shift.opened" and "shift.closed": id, number on the device,
// opening and closing times and users, and for a closed shift its totals (sales minus returns,
// by payment kind and by product) and its nozzle counters (totaliser at opening and closing,
// divided by 100). Objects list their members in byte order of the keys.
//
//   auto shift = DORVANT_TRY(build_shift_payload(store, shift_id, /*closing=*/true));
//   // {"closed_at":…,"closed_by":…,"id":…,"nozzle_counters":[…],"number":3,"opened_at":…,…}

#include <string_view>
#include <vector>

#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "entity/shifts.hpp"
#include "records/user_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"

namespace dorvant::usecases {

// The opening / closing tank snapshots of a shift row; the empty list when the text (or a NULL
// closing text) does not read as a whole array of ShiftData.
std::vector<records::ShiftData> parse_shift_data_open(const entity::shifts::Model& shift);
std::vector<records::ShiftData> parse_shift_data_close(const entity::shifts::Model& shift);

// "shift_not_found" (as the Dispenser error) when no shifts row has the id.
[[nodiscard]] types::Result<types::Json> build_shift_payload(const database::DataStore& store,
                                                             std::string_view shift_id, bool closing);

// Null for an open shift.
[[nodiscard]] types::Result<types::Json> build_shift_totals(const database::Conn& conn,
                                                            const entity::shifts::Model& shift);
[[nodiscard]] types::Result<types::Json> build_shift_nozzle_counters(const database::Conn& conn,
                                                                     const entity::shifts::Model& shift);

// A recorded nozzle address: white space trimmed, a signed 32-bit decimal; -1 otherwise.
std::int32_t parse_nozzle_address(std::string_view text);

}  // namespace dorvant::usecases
