#pragma once
// The protocol-neutral dispenser command: one of 36 commands with at most two 32-bit values
// (a preset carries the preset value and the unit price). Every protocol maps it to its own
// frames; the station context carries it without looking inside (station/port_manager.hpp).

#include <cstdint>

namespace dorvant::dispenser_serial {

enum class DispenserCommandKind : std::uint8_t {
  WritePrice,
  ReadPrice,
  WriteSolenoid,
  ReadSolenoid,
  WriteDencity,
  ReadDencity,
  ReadPressure,
  ReadFlow,
  PresetAmount,
  PresetVolume,
  ReadFueling,
  GetStatus,
  ReadTotal,
  ReadShiftTotal,
  StartFueling,
  StopFueling,
  AskControl,
  ReturnControl,
  ClearShiftTotal,
  PauseFueling,
  ResumeFueling,
  SelectNozzle,
  ReadPreset,
  ReadCardId,
  ReadErrorCode,
  ReadId,
  ResetKbPresetFlag,
  ResetErrorFlag,
  CloseTransaction,
  ReadMoneyTotalizer,
  ReadVolumeTotalizer,
  ReadConfig,
  ReadTransaction,
  ReadSoftwareVersion,
  ReadVolumeUnit,
  ReadAllTotals,
};

struct DispenserCommand {
  DispenserCommandKind kind = DispenserCommandKind::GetStatus;
  std::uint32_t first = 0;   // the preset value, the price, ...
  std::uint32_t second = 0;  // the unit price of a preset
  // The line is drained before it goes out (FrameTransport::drain_input): an answer that comes in
  // its window is its own, never one to a request sent before (DispenserResponse::own).
  bool drained = false;
  friend bool operator==(const DispenserCommand&, const DispenserCommand&) = default;
};

}  // namespace dorvant::dispenser_serial
