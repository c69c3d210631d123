#pragma once
// Routing a dispenser command to the port task that serves its nozzle or dispenser (side), and
// the protocol questions asked of that port's codec. The port manager's mutex is held for one
// lookup and at most one non-blocking send or codec call.

#include <optional>
#include <string>
#include <variant>

#include "station/command_context.hpp"
#include "station/port_manager.hpp"

namespace dorvant::station {

struct NozzleTarget {
  std::string nozzle_id;
  DispenserCommand command;
};
struct SideTarget {
  std::string dispenser_id;
  DispenserCommand command;
};
using RoutedCommand = std::variant<NozzleTarget, SideTarget>;

// Sends the command to exactly one port. A command that finds no route, or whose port task no
// longer listens, is logged as a warning and reported as Dispenser("dispenser_not_routed").
types::Result<void> route_dispenser_command(const CommandContext& ctx, RoutedCommand command);

std::optional<PresetLimits> protocol_preset_limits(const CommandContext& ctx, const std::string& nozzle_id);
std::optional<std::uint32_t> protocol_price_limit(const CommandContext& ctx, const std::string& nozzle_id,
                                                  std::uint32_t unit_price_thousandths);
std::optional<std::string> protocol_validate_preset(const CommandContext& ctx, const std::string& nozzle_id,
                                                    const DispenserCommand& preset);

}  // namespace dorvant::station
