#pragma once
// Error codes of the equipment area: dispensers, nozzles, tanks, ports and their commands.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with. The codes the serial link raises itself are in
// devices/dispenser_serial/dispenser_errors.hpp.

namespace dorvant::error_codes {

// Dispenser: the dispenser map has no such dispenser.
inline constexpr char kDispenserNotFound[] = "dispenser_not_found";
// Dispenser: the dispenser map has no such nozzle.
inline constexpr char kNozzleNotFound[] = "nozzle_not_found";
// DBDataNotFound: no tank row has the id.
inline constexpr char kTankNotFound[] = "tank_not_found";
// Validation: a tank's port speed above the largest the row can hold.
inline constexpr char kPortSpeedOutOfRange[] = "port_speed_out_of_range";
// Dispenser: the dispenser has no port to talk on.
inline constexpr char kDispenserWithoutPort[] = "dispenser_without_port";
// Dispenser: a pour is running on the dispenser.
inline constexpr char kFuelingInProgress[] = "fueling_in_progress";
// Validation: the pump's protocol has no such command.
inline constexpr char kCommandNotSupportedByProtocol[] = "command_not_supported_by_protocol";
// Validation: a preset of zero or less, or a negative price.
inline constexpr char kPresetInvalid[] = "preset_invalid";
// Validation: a preset or price too large for the pump's units.
inline constexpr char kPresetTooLarge[] = "preset_too_large";
// Validation: a full-tank pour without a largest single pour.
inline constexpr char kFullTankLimitNotSet[] = "full_tank_limit_not_set";
// Validation: a full-tank pour whose largest amount is not known.
inline constexpr char kFullTankMaxUnknown[] = "full_tank_max_unknown";
// Validation: a full-tank pour with nothing left to pour.
inline constexpr char kFullTankNothingLeft[] = "full_tank_nothing_left";
// Dispenser: the dispenser is pouring.
inline constexpr char kDispenserIsFueling[] = "dispenser_is_fueling";
// Dispenser: the dispenser's last pour is not final yet.
inline constexpr char kDispenserIsSettling[] = "dispenser_is_settling";

}  // namespace dorvant::error_codes
