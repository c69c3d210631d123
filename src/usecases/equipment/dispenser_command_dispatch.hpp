#pragma once
// How a dispenser command reaches a pump, and the small rules beside that path.
//
//   DORVANT_TRY(send_dispenser_command(ctx, nozzle_id, {K::PresetVolume, 2000, 1250000}));
//
// `send_dispenser_command` finds the nozzle's dispenser (none, or no port:
// "dispenser_error.dispenser_not_found"), reads its port's protocol and lets go of the record,
// refuses a command the protocol does not declare ("validation_error.command_not_supported_by_protocol",
// with a warning line), then hands the command to the port that serves the nozzle. Handing over
// never waits for the serial line; a nozzle no port task serves still succeeds (the routing
// layer logs it), as the pump's answer is the only real acknowledgement anyway.
//
// The capability check and the capability record of a protocol are one table: every command
// stands under exactly one member of `ProtocolCapabilities` (`capability_member`), and a command
// is declared by a protocol exactly when that member is true in the protocol's record.
//
// Pump units: a preset value and a unit price travel as whole hundredths in 32 bits
// (`compute_preset_units`: 12.345 -> 1234, ties to even).

#include <cstdint>
#include <optional>
#include <string>

#include "records/equipment_records.hpp"
#include "station/command_context.hpp"
#include "station/port_manager.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// The member of the capability record that stands for the command.
bool records::ProtocolCapabilities::*capability_member(station::DispenserCommandKind kind);

// The command as logs show it: PresetVolume(2000, 1250000), WriteSolenoid(1), ReadTotal.
std::string command_debug_text(const station::DispenserCommand& command);

// Success when the protocol declares the command; otherwise the warning line
// "command refused: <command> is not declared for <protocol>" and the refusal.
types::Result<void> check_command_supported(records::DispenserProtocolType protocol,
                                            const station::DispenserCommand& command);

types::Result<void> send_dispenser_command(const station::CommandContext& ctx, const std::string& nozzle_id,
                                           station::DispenserCommand command);
// The same for a caller that already knows the protocol of the nozzle's port: check, hand over.
types::Result<void> send_command_for_protocol(const station::CommandContext& ctx,
                                              records::DispenserProtocolType protocol, const std::string& nozzle_id,
                                              station::DispenserCommand command);

struct PresetUnits {
  std::uint32_t value = 0;
  std::uint32_t price = 0;
  friend bool operator==(const PresetUnits&, const PresetUnits&) = default;
};
// "preset_invalid" for a value not above zero or a negative price; "preset_too_large" when
// either hundredfold leaves 0..4294967295.
types::Result<PresetUnits> compute_preset_units(const types::Decimal& value, const types::Decimal& price);

// The refusal of a nozzle selection on a dispenser that is not idle with its nozzle down:
// "dispenser_is_fueling" while a pour runs or is paused, "nozzle_is_lifted" otherwise.
types::AppError select_nozzle_refusal(bool fueling);
// Queues SelectNozzle when the dispenser's last known state allows it.
types::Result<void> select_nozzle(const station::CommandContext& ctx, const std::string& nozzle_id);
// On the default protocol, notes the nozzle's open order as one the answer path must not start
// again on its own; then queues StopFueling.
types::Result<void> stop_fueling(const station::CommandContext& ctx, const std::string& nozzle_id);

// The order stopped by the operator on the dispenser (default protocol), which the answer path
// must not start again by itself: the run-time `no_auto_start_order_id` of the dispenser record,
// the latest stop replacing an earlier one.
std::optional<std::string> no_auto_start_order(const station::CommandContext& ctx, const std::string& dispenser_id);

// Empties the dispenser's error, asks each of its nozzles to reset the pump's error flag (a
// refusal is logged and skipped) and publishes the dispenser.
types::Result<void> clear_dispenser_error(const station::CommandContext& ctx, const std::string& dispenser_id);

// The largest volume a preset on the nozzle may ask for: the dispenser's setting, the price
// limit and the protocol maximum, the smallest winning (an equal later one does not replace an
// earlier one: setting, price, protocol). "Dispenser not found" when no dispenser holds it.
types::Result<records::PresetLimits> preset_limits_for_nozzle(const station::CommandContext& ctx,
                                                              const std::string& nozzle_id);

// A Sanki dispenser pours one nozzle at a time: the other nozzles lose their fuelling order.
void clear_other_nozzle_orders(records::DispenserEntity& dispenser, std::uint8_t address);
// The first nozzle at the bus address, in stored order.
records::NozzleEntity* find_nozzle_by_address(records::DispenserEntity& dispenser, std::uint8_t address);
// The candidate when present and above zero, else the fallback.
types::Decimal positive_or_default(const std::optional<types::Decimal>& candidate, const types::Decimal& fallback);

enum class FullTankRefusal : std::uint8_t { LimitNotSet, MaxUnknown, NothingLeft };
// "full_tank_limit_not_set", "full_tank_max_unknown", "full_tank_nothing_left".
types::AppError full_tank_error(FullTankRefusal refusal);

}  // namespace dorvant::usecases
