#pragma once
// What the station and a dispenser say to each other, independent of the wire protocol:
//
//   DispenserCommand cmd{DispenserCommandKind::PresetVolume, 1500, 12500};
//   to_string(cmd)                         // "PresetVolume(1500, 12500)"
//   PortQueueItem item = PortCommand{3, {DispenserCommandKind::ReadTotal}};
//   to_string(item)                        // "Cmd(3, ReadTotal)"
//
// Values are in the station's units: volumes in hundredths of a litre, amounts and unit prices
// in whole currency units, except the unit price a preset carries, which is in hundredths.
// Decoded answers are the records of domain/records/dispenser_response.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "records/dispenser_response.hpp"
#include "devices/dispenser_serial/dispenser_command.hpp"
#include "devices/dispenser_serial/port_manager.hpp"

namespace dorvant::dispenser_serial {

inline constexpr int kDispenserCommandCount = 36;

// A command for one port address (the "Cmd" item of a port's command channel).
using PortCommand = PortMessage;
// An item without a command: encoding it yields no request and the port task sends nothing.
struct PortStop {
  friend bool operator==(const PortStop&, const PortStop&) = default;
};
using PortQueueItem = std::variant<PortCommand, PortStop>;

enum class Parity : std::uint8_t { None, Odd, Even };
enum class DataBits : std::uint8_t { Five, Six, Seven, Eight };
enum class StopBits : std::uint8_t { One, Two };

struct WordFormat {
  Parity parity = Parity::None;
  DataBits data_bits = DataBits::Eight;
  StopBits stop_bits = StopBits::One;
  friend bool operator==(const WordFormat&, const WordFormat&) = default;
};

using records::BsAnswer;
using records::DispenserFuelingState;
using records::DispenserResponse;
using records::NozzleAddress;
using records::NozzleTotals;
using records::ShAnswer;
using records::TransactionPresetKind;
using records::VolumeUnit;

// The variant name of a command ("WritePrice").
std::string_view command_name(DispenserCommandKind kind);

// Text forms used in log lines.
std::string to_string(const DispenserCommand& command);  // WritePrice(12500), ReadTotal
std::string to_string(const PortQueueItem& item);        // Cmd(3, ReadTotal), Stop
std::string to_string(const WordFormat& format);  // WordFormat { parity: Even, data_bits: Eight, stop_bits: One }
std::string to_string(const DispenserFuelingState& state);  // DispenserFuelingState { nozzle_down: true, ... }

// A decoded generic ("BS") answer for a port address; nozzle and side stay empty until the
// port's plan fills them.
DispenserResponse bs_response(std::uint8_t address, bool side_wide, BsAnswer answer);

}  // namespace dorvant::dispenser_serial
