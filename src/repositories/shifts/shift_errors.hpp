#pragma once
// Error codes of the shift area.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// DBDataNotFound (lookups) or Dispenser (shift events): no shift row has the id.
inline constexpr char kShiftNotFound[] = "shift_not_found";
// Validation: a shift closed while orders are open.
inline constexpr char kShiftHasOpenOrders[] = "shift_has_open_orders";

}  // namespace dorvant::error_codes
