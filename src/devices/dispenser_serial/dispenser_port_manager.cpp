#include "devices/dispenser_serial/dispenser_port_manager.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include "devices/dispenser_serial/port_layout.hpp"

namespace dorvant::dispenser_serial {

namespace {

using records::DispenserProtocolType;

class StationCodec final : public PortCodec {
 public:
  explicit StationCodec(std::shared_ptr<dispenser_serial::ProtocolCodec> codec) : codec_(std::move(codec)) {}
  std::optional<PortPresetLimits> preset_limits(std::uint8_t address) const override {
    const auto l = codec_->preset_limits(address);
    if (!l) return std::nullopt;
    return PortPresetLimits{l->step, l->max};
  }
  std::optional<std::uint32_t> price_limit(std::uint8_t address, std::uint32_t unit_price_thousandths) const override {
    return codec_->max_volume_for_price(address, unit_price_thousandths / 10);
  }
  std::optional<std::string> validate_preset(std::uint8_t address, const DispenserCommand& preset) const override {
    return codec_->validate_preset(address, preset);
  }

 private:
  std::shared_ptr<dispenser_serial::ProtocolCodec> codec_;
};

// The sending end of a port task's command channel as the station context holds it.
class PortCommandSender final : public PortSender {
 public:
  explicit PortCommandSender(CommandSender sender) : sender_(std::move(sender)) {}
  bool send(const PortMessage& message) override { return sender_.send(PortCommand{message}); }

 private:
  CommandSender sender_;
};

struct PortGroup {
  records::DispenserPortEntity port;
  std::vector<records::DispenserEntity> dispensers;
  std::vector<GenuineScaleEntry> genuine;
  std::vector<std::uint8_t> azt;
};

}  // namespace

std::shared_ptr<const PortCodec> station_codec(std::shared_ptr<ProtocolCodec> codec) {
  return std::make_shared<StationCodec>(std::move(codec));
}

StartedPorts start_port_manager(const std::vector<records::DispenserEntity>& dispensers,
                                const PortManagerOptions& options) {
  // 1. Group by port name, keeping the input order within a port.
  std::vector<PortGroup> ports;
  for (const auto& d : dispensers) {
    if (!d.port || d.dispenser_type == records::DispenserType::EvCharger) continue;
    auto it = std::find_if(ports.begin(), ports.end(),
                           [&](const PortGroup& g) { return g.port.port_name == d.port->port_name; });
    if (it == ports.end()) {
      ports.push_back({*d.port, {}, {}, {}});
      it = ports.end() - 1;
    }
    it->dispensers.push_back(d);
    for (const auto& n : d.nozzles) {
      if (it->port.protocol == DispenserProtocolType::Genuine) it->genuine.push_back({n.address, 0, 2, 0});
      if (it->port.protocol == DispenserProtocolType::Azt) it->azt.push_back(n.address);
    }
  }
  // 2. The run's answers channel (lossless).
  auto [answers_tx, answers_rx] = make_channel<DispenserResponse>(0);
  StartedPorts out;
  out.manager = std::make_shared<DispenserPortManager>();
  out.manager->layout = sorted_lines(dispensers);
  out.answers = std::make_shared<AnswerReceiver>(std::move(answers_rx));

  for (auto& g : ports) {
    auto [cmd_tx, cmd_rx] = make_channel<PortQueueItem>(kPortCommandCapacity);
    auto plan = plan_port_addresses(g.dispensers);
    std::vector<AddressGroup> groups;
    for (const auto& d : g.dispensers) {
      if (!d.id) continue;
      std::vector<std::uint8_t> addresses;
      for (const auto& [address, entry] : plan.entries) {
        if (entry.dispenser_id == *d.id) addresses.push_back(address);
      }
      if (!addresses.empty()) groups.push_back(make_address_group(std::move(addresses)));
    }
    std::vector<SankiNozzleSlot> slots;
    if (g.port.protocol == DispenserProtocolType::Sanki) {
      std::vector<SankiSide> sides;
      for (const auto& d : g.dispensers) sides.push_back({d.name, d.base_address, build_sanki_side_slots(d, plan)});
      slots = build_port_poll_plan(sides);
    }
    auto cache = std::make_shared<SankiConfigCache>();
    std::shared_ptr<AztState> azt;
    if (g.port.protocol == DispenserProtocolType::Azt) {
      azt = std::make_shared<AztState>(std::span<const std::uint8_t>(g.azt));
    }
    auto station = create_protocol_codec(g.port.protocol, slots, cache, g.genuine, azt, *options.clock);
    out.manager->codecs[g.port.port_name] = station_codec(station.codec);

    auto sender = std::make_shared<PortCommandSender>(std::move(cmd_tx));
    PortEntry entry;
    entry.port_key = g.port.port_name;
    entry.sender = sender;
    for (const auto& [address, e] : plan.entries) {
      entry.plan.push_back({e.nozzle_id, e.dispenser_id, address, e.nozzle_address});
      out.manager->nozzle_routes[e.nozzle_id] = NozzleRoute{g.port.port_name, sender, address};
    }
    out.manager->ports.push_back(std::move(entry));

    PortTaskInputs inputs{g.port,
                          std::move(groups),
                          std::move(slots),
                          g.genuine,
                          g.azt,
                          std::move(plan),
                          std::move(cmd_rx),
                          answers_tx,
                          cache,
                          azt,
                          options.clock,
                          {}};
    std::thread([inputs = std::move(inputs)]() mutable { run_port_poll_task(std::move(inputs)); }).detach();
    ++out.tasks;
  }
  return out;
}

}  // namespace dorvant::dispenser_serial
