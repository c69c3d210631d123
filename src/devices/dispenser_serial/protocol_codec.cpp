#include "devices/dispenser_serial/protocol_codec.hpp"
#include "shared/logging/console.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace dorvant::dispenser_serial {

// Operations a protocol does not offer: no request, no limit, no objection.
std::size_t ProtocolCodec::get_status(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::start_fueling(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::write_price(Out, std::uint8_t, std::uint32_t) const { return 0; }
std::size_t ProtocolCodec::read_price(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::write_solenoid(Out, std::uint8_t, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_solenoid(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::preset_amount(Out, std::uint8_t, std::uint32_t, std::uint32_t) const { return 0; }
std::size_t ProtocolCodec::preset_volume(Out, std::uint8_t, std::uint32_t, std::uint32_t) const { return 0; }
std::size_t ProtocolCodec::read_fueling(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_total(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_shift_total(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::stop_fueling(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::ask_control(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::return_control(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::clear_shift_total(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::pause_fueling(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::resume_fueling(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::select_nozzle(Out, std::uint8_t, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_preset(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_card_id(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_error_code(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_id(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::reset_kb_preset_flag(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::reset_error_flag(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_pressure(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_flow(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_dencity(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::write_dencity(Out, std::uint8_t, std::uint16_t) const { return 0; }
std::size_t ProtocolCodec::close_transaction(Out, std::uint8_t, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_money_totalizer(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_volume_totalizer(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_config(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_transaction(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_software_version(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_volume_unit(Out, std::uint8_t) const { return 0; }
std::size_t ProtocolCodec::read_all_totals(Out, std::uint8_t) const { return 0; }
std::optional<PresetLimits> ProtocolCodec::preset_limits(std::uint8_t) const { return std::nullopt; }
std::optional<std::uint32_t> ProtocolCodec::max_volume_for_price(std::uint8_t, std::uint32_t) const {
  return std::nullopt;
}
std::optional<std::string> ProtocolCodec::validate_preset(std::uint8_t, const DispenserCommand&) const {
  return std::nullopt;
}

std::optional<std::size_t> encode_dispenser_command(const PortQueueItem& item, const ProtocolCodec& c,
                                                    RequestBuffer& buffer) {
  const auto* cmd = std::get_if<PortCommand>(&item);
  if (cmd == nullptr) return std::nullopt;
  const std::span<std::uint8_t> out(buffer);
  const std::uint8_t a = cmd->address;
  const DispenserCommand& d = cmd->command;
  using K = DispenserCommandKind;
  std::size_t n = 0;
  switch (d.kind) {
    case K::WritePrice:
      n = c.write_price(out, a, d.first);
      break;
    case K::ReadPrice:
      n = c.read_price(out, a);
      break;
    case K::WriteSolenoid:
      n = c.write_solenoid(out, a, static_cast<std::uint8_t>(d.first));
      break;
    case K::ReadSolenoid:
      n = c.read_solenoid(out, a);
      break;
    case K::WriteDencity:
      n = c.write_dencity(out, a, static_cast<std::uint16_t>(d.first));
      break;
    case K::ReadDencity:
      n = c.read_dencity(out, a);
      break;
    case K::ReadPressure:
      n = c.read_pressure(out, a);
      break;
    case K::ReadFlow:
      n = c.read_flow(out, a);
      break;
    case K::PresetAmount:
      logging::print_out(fmt::format("Preset amount: {} {} {}", unsigned{a}, d.first, d.second));
      n = c.preset_amount(out, a, d.first, d.second);
      break;
    case K::PresetVolume:
      logging::print_out(fmt::format("Preset volume: {} {} {}", unsigned{a}, d.first, d.second));
      n = c.preset_volume(out, a, d.first, d.second);
      break;
    case K::ReadFueling:
      n = c.read_fueling(out, a);
      break;
    case K::GetStatus:
      n = c.get_status(out, a);
      break;
    case K::ReadTotal:
      n = c.read_total(out, a);
      break;
    case K::ReadShiftTotal:
      n = c.read_shift_total(out, a);
      break;
    case K::StartFueling:
      n = c.start_fueling(out, a);
      break;
    case K::StopFueling:
      n = c.stop_fueling(out, a);
      break;
    case K::AskControl:
      n = c.ask_control(out, a);
      break;
    case K::ReturnControl:
      n = c.return_control(out, a);
      break;
    case K::ClearShiftTotal:
      n = c.clear_shift_total(out, a);
      break;
    case K::PauseFueling:
      n = c.pause_fueling(out, a);
      break;
    case K::ResumeFueling:
      n = c.resume_fueling(out, a);
      break;
    case K::SelectNozzle:
      n = c.select_nozzle(out, a, a);
      break;
    case K::ReadPreset:
      n = c.read_preset(out, a);
      break;
    case K::ReadCardId:
      n = c.read_card_id(out, a);
      break;
    case K::ReadErrorCode:
      n = c.read_error_code(out, a);
      break;
    case K::ReadId:
      n = c.read_id(out, a);
      break;
    case K::ResetKbPresetFlag:
      n = c.reset_kb_preset_flag(out, a);
      break;
    case K::ResetErrorFlag:
      n = c.reset_error_flag(out, a);
      break;
    case K::CloseTransaction:
      n = c.close_transaction(out, a, static_cast<std::uint8_t>(d.first));
      break;
    case K::ReadMoneyTotalizer:
      n = c.read_money_totalizer(out, a);
      break;
    case K::ReadVolumeTotalizer:
      n = c.read_volume_totalizer(out, a);
      break;
    case K::ReadConfig:
      n = c.read_config(out, a);
      break;
    case K::ReadTransaction:
      n = c.read_transaction(out, a);
      break;
    case K::ReadSoftwareVersion:
      n = c.read_software_version(out, a);
      break;
    case K::ReadVolumeUnit:
      n = c.read_volume_unit(out, a);
      break;
    case K::ReadAllTotals:
      n = c.read_all_totals(out, a);
      break;
  }
  if (n == 0) return std::nullopt;
  return n;
}

}  // namespace dorvant::dispenser_serial
