#pragma once
// The dispenser port manager as the station context reads it: the port entries with their
// address plans and command senders, the nozzle routes and the preset rules of each port's codec.
// The serial link builds it (one polling task per port, dispenser_port_manager.hpp) and the
// station's port reload replaces it whole; releasing it releases every sending end it holds. The
// station names these types as its own (station/port_manager.hpp).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices/dispenser_serial/dispenser_command.hpp"

namespace dorvant::dispenser_serial {

// What a port task receives: the bus address and the command for it.
struct PortMessage {
  std::uint8_t address = 0;
  DispenserCommand command;
  friend bool operator==(const PortMessage&, const PortMessage&) = default;
};

// The sending end of one port task's command channel. Sending never blocks; false when no
// listening end is left.
class PortSender {
 public:
  virtual ~PortSender() = default;
  virtual bool send(const PortMessage& message) = 0;
};

// The smallest and largest preset a port's pump takes.
struct PortPresetLimits {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  friend bool operator==(const PortPresetLimits&, const PortPresetLimits&) = default;
};

// The protocol questions a port's codec answers for the station; absent means no rule.
class PortCodec {
 public:
  virtual ~PortCodec() = default;
  virtual std::optional<PortPresetLimits> preset_limits(std::uint8_t address) const = 0;
  virtual std::optional<std::uint32_t> price_limit(std::uint8_t address,
                                                   std::uint32_t unit_price_thousandths) const = 0;
  // A refusal code for a preset command, or none when it is acceptable.
  virtual std::optional<std::string> validate_preset(std::uint8_t address, const DispenserCommand& preset) const = 0;
};

// One nozzle of a port's address plan.
struct PlannedNozzle {
  std::string nozzle_id;
  std::string dispenser_id;
  std::uint8_t bus_address = 0;
  std::uint8_t nozzle_address = 0;  // the nozzle's own address on its dispenser
};

struct PortEntry {
  std::string port_key;
  std::vector<PlannedNozzle> plan;
  std::shared_ptr<PortSender> sender;
};

struct NozzleRoute {
  std::string port_key;
  std::shared_ptr<PortSender> sender;
  std::uint8_t address = 0;
};

struct DispenserPortManager {
  std::vector<PortEntry> ports;
  std::string layout;
  std::unordered_map<std::string, NozzleRoute> nozzle_routes;
  std::map<std::string, std::shared_ptr<const PortCodec>> codecs;
};

}  // namespace dorvant::dispenser_serial
