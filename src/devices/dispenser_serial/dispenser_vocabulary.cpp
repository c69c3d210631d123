#include "devices/dispenser_serial/dispenser_vocabulary.hpp"

#include <array>
#include <fmt/format.h>

namespace dorvant::dispenser_serial {

namespace {

constexpr std::array<std::string_view, kDispenserCommandCount> kCommandNames{
    "WritePrice",          "ReadPrice",        "WriteSolenoid",
    "ReadSolenoid",        "WriteDencity",     "ReadDencity",
    "ReadPressure",        "ReadFlow",         "PresetAmount",
    "PresetVolume",        "ReadFueling",      "GetStatus",
    "ReadTotal",           "ReadShiftTotal",   "StartFueling",
    "StopFueling",         "AskControl",       "ReturnControl",
    "ClearShiftTotal",     "PauseFueling",     "ResumeFueling",
    "SelectNozzle",        "ReadPreset",       "ReadCardId",
    "ReadErrorCode",       "ReadId",           "ResetKbPresetFlag",
    "ResetErrorFlag",      "CloseTransaction", "ReadMoneyTotalizer",
    "ReadVolumeTotalizer", "ReadConfig",       "ReadTransaction",
    "ReadSoftwareVersion", "ReadVolumeUnit",   "ReadAllTotals",
};

std::string_view parity_name(Parity p) {
  switch (p) {
    case Parity::None:
      return "None";
    case Parity::Odd:
      return "Odd";
    case Parity::Even:
      return "Even";
  }
  return "None";
}
std::string_view data_bits_name(DataBits d) {
  switch (d) {
    case DataBits::Five:
      return "Five";
    case DataBits::Six:
      return "Six";
    case DataBits::Seven:
      return "Seven";
    case DataBits::Eight:
      return "Eight";
  }
  return "Eight";
}
std::string_view stop_bits_name(StopBits s) { return s == StopBits::Two ? "Two" : "One"; }

}  // namespace

std::string_view command_name(DispenserCommandKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kCommandNames.size() ? kCommandNames[i] : std::string_view("Unknown");
}

std::string to_string(const DispenserCommand& command) {
  const auto name = command_name(command.kind);
  switch (command.kind) {
    case DispenserCommandKind::WritePrice:
    case DispenserCommandKind::WriteSolenoid:
    case DispenserCommandKind::WriteDencity:
    case DispenserCommandKind::CloseTransaction:
      return fmt::format("{}({})", name, command.first);
    case DispenserCommandKind::PresetAmount:
    case DispenserCommandKind::PresetVolume:
      return fmt::format("{}({}, {})", name, command.first, command.second);
    default:
      return std::string(name);
  }
}

std::string to_string(const PortQueueItem& item) {
  if (const auto* cmd = std::get_if<PortCommand>(&item)) {
    return fmt::format("Cmd({}, {})", cmd->address, to_string(cmd->command));
  }
  return "Stop";
}

std::string to_string(const WordFormat& format) {
  return fmt::format("WordFormat {{ parity: {}, data_bits: {}, stop_bits: {} }}", parity_name(format.parity),
                     data_bits_name(format.data_bits), stop_bits_name(format.stop_bits));
}

std::string to_string(const DispenserFuelingState& s) {
  return fmt::format(
      "DispenserFuelingState {{ nozzle_down: {}, pause: {}, start: {}, card: {}, kb_control: {}, kb_preset: {}, "
      "is_error: {}, authorized: {} }}",
      s.nozzle_down, s.pause, s.start, s.card, s.kb_control, s.kb_preset, s.is_error, s.authorized);
}

DispenserResponse bs_response(std::uint8_t address, bool side_wide, BsAnswer answer) {
  DispenserResponse r;
  r.address.address = address;
  r.address.side_wide = side_wide;
  r.answer = std::move(answer);
  return r;
}

}  // namespace dorvant::dispenser_serial
