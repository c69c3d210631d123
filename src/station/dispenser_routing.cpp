#include "station/dispenser_routing.hpp"

#include "station/station_log.hpp"

namespace dorvant::station {

namespace {

inline constexpr std::string_view kNotRouted = "dispenser_not_routed";

// The route of a side: the first port holding one of the dispenser's nozzles, at the bus
// address of its nozzle with the lowest own address.
std::optional<std::pair<std::shared_ptr<PortSender>, std::uint8_t>> side_route(const DispenserPortManager& pm,
                                                                               const std::string& dispenser_id) {
  for (const auto& port : pm.ports) {
    const PlannedNozzle* best = nullptr;
    for (const auto& n : port.plan) {
      if (n.dispenser_id == dispenser_id && (!best || n.nozzle_address < best->nozzle_address)) best = &n;
    }
    if (best) return std::pair{port.sender, best->bus_address};
  }
  return std::nullopt;
}

std::optional<std::pair<std::shared_ptr<PortSender>, std::uint8_t>> route_of(const DispenserPortManager& pm,
                                                                             const RoutedCommand& command) {
  if (const auto* n = std::get_if<NozzleTarget>(&command)) {
    const auto it = pm.nozzle_routes.find(n->nozzle_id);
    if (it == pm.nozzle_routes.end()) return std::nullopt;
    return std::pair{it->second.sender, it->second.address};
  }
  return side_route(pm, std::get<SideTarget>(command).dispenser_id);
}

// Runs `ask` on the codec serving the nozzle, with the route's bus address; none without one.
template <class F>
auto ask_codec(const CommandContext& ctx, const std::string& nozzle_id, F ask)
    -> decltype(ask(std::declval<const ProtocolCodec&>(), std::uint8_t{})) {
  return ctx.port_manager().with(
      [&](const auto& pm) -> decltype(ask(std::declval<const ProtocolCodec&>(), std::uint8_t{})) {
        if (!pm) return std::nullopt;
        const auto route = pm->nozzle_routes.find(nozzle_id);
        if (route == pm->nozzle_routes.end()) return std::nullopt;
        const auto codec = pm->codecs.find(route->second.port_key);
        if (codec == pm->codecs.end() || !codec->second) return std::nullopt;
        return ask(*codec->second, route->second.address);
      });
}

}  // namespace

types::Result<void> route_dispenser_command(const CommandContext& ctx, RoutedCommand command) {
  const bool sent = ctx.port_manager().with([&](const auto& pm) {
    if (!pm) return false;
    const auto route = route_of(*pm, command);
    const DispenserCommand& cmd =
        std::visit([](const auto& t) -> const DispenserCommand& { return t.command; }, command);
    return route && route->first && route->first->send(PortMessage{route->second, cmd});
  });
  if (sent) return {};
  const auto* n = std::get_if<NozzleTarget>(&command);
  station_logger()->warn("dispenser command not delivered: no port serves {} {}", n ? "nozzle" : "dispenser",
                         n ? n->nozzle_id : std::get<SideTarget>(command).dispenser_id);
  return std::unexpected(types::AppError::Dispenser(std::string(kNotRouted)));
}

std::optional<PresetLimits> protocol_preset_limits(const CommandContext& ctx, const std::string& nozzle_id) {
  return ask_codec(ctx, nozzle_id, [](const ProtocolCodec& c, std::uint8_t a) { return c.preset_limits(a); });
}

std::optional<std::uint32_t> protocol_price_limit(const CommandContext& ctx, const std::string& nozzle_id,
                                                  std::uint32_t unit_price_thousandths) {
  return ask_codec(ctx, nozzle_id,
                   [&](const ProtocolCodec& c, std::uint8_t a) { return c.price_limit(a, unit_price_thousandths); });
}

std::optional<std::string> protocol_validate_preset(const CommandContext& ctx, const std::string& nozzle_id,
                                                    const DispenserCommand& preset) {
  return ask_codec(ctx, nozzle_id,
                   [&](const ProtocolCodec& c, std::uint8_t a) { return c.validate_preset(a, preset); });
}

}  // namespace dorvant::station
