#pragma once
// Error codes of the fuelling area: the start and end of pours.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// Dispenser: a pour needs an open shift.
inline constexpr char kShiftIsNotOpened[] = "shift_is_not_opened";
// Dispenser: the nozzle has an unfinished pour.
inline constexpr char kNozzleHasOpenFueling[] = "nozzle_has_open_fueling";
// Dispenser: another nozzle of the same side has an unfinished sale (a side that serves one sale
// at a time).
inline constexpr char kSideHasOpenFueling[] = "side_has_open_fueling";

}  // namespace dorvant::error_codes
