#pragma once
// The serial link's port record and command vocabulary under the station's names: the station
// context holds the port manager the serial link builds (devices/dispenser_serial/port_manager.hpp),
// routes commands through its senders and asks its codecs' preset rules; use cases and commands
// name them as station types.

#include "devices/dispenser_serial/dispenser_command.hpp"
#include "devices/dispenser_serial/port_manager.hpp"

namespace dorvant::station {

using dispenser_serial::DispenserCommand;
using dispenser_serial::DispenserCommandKind;
using dispenser_serial::DispenserPortManager;
using dispenser_serial::NozzleRoute;
using dispenser_serial::PlannedNozzle;
using dispenser_serial::PortEntry;
using dispenser_serial::PortMessage;
using dispenser_serial::PortSender;
using PresetLimits = dispenser_serial::PortPresetLimits;
using ProtocolCodec = dispenser_serial::PortCodec;

}  // namespace dorvant::station
