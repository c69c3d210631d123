#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"
#include "shared/logging/console.hpp"

#include <cstdio>

#include "devices/dispenser_serial/protocol/util.hpp"

namespace dorvant::dispenser_serial {

namespace {

// Writes F5, address, A0 + n, data, command, check; `data` is already in wire form.
std::size_t frame(ProtocolCodec::Out out, std::uint8_t address, std::uint8_t command,
                  std::span<const std::uint8_t> data = {}) {
  const std::size_t len = data.size() + 5;
  if (out.size() < len) return 0;
  out[0] = 0xF5;
  out[1] = address;
  out[2] = static_cast<std::uint8_t>(0xA0 + data.size() + 2);
  for (std::size_t i = 0; i < data.size(); ++i) out[3 + i] = data[i];
  out[len - 2] = command;
  out[len - 1] = xor_check_byte(Bytes(out.data(), len - 1));
  return len;
}

template <std::size_t N>
std::size_t bcd_frame(ProtocolCodec::Out out, std::uint8_t address, std::uint8_t command, std::uint64_t value) {
  std::array<std::uint8_t, N> data{};
  encode_bcd(value, data);
  return frame(out, address, command, data);
}

bool flag(Bytes f) { return f.size() > 3 && f[3] == 0x59; }

DispenserFuelingState status_of(std::uint8_t s) {
  DispenserFuelingState st;
  st.nozzle_down = s & 0x80;
  st.pause = s & 0x40;
  st.start = s & 0x20;
  st.card = s & 0x10;
  st.kb_control = s & 0x08;
  st.kb_preset = s & 0x02;
  st.is_error = s & 0x01;
  return st;
}

// The shortest answer frame per command byte; 0 = not an answer this protocol knows.
std::size_t smallest_frame(std::uint8_t cmd) {
  switch (cmd) {
    case 0xA1:
    case 0xA2:
    case 0xAA:
    case 0xAB:
    case 0xB3:
    case 0xB5:
    case 0xB9:
    case 0xBA:
    case 0xCA:
    case 0xE5:
    case 0xE7:
    case 0xEA:
      return 2;
    case 0xA9:
    case 0xB2:
    case 0xC3:
    case 0xD2:
    case 0xD5:
      return 4;
    case 0xA6:
    case 0xAC:
    case 0xAD:
    case 0xD6:
      return 5;
    case 0xB6:
      return 6;
    case 0xD7:
      return 7;
    case 0xA7:
    case 0xA8:
      return 8;
    case 0xD9:
      return 11;
    case 0xC5:
    case 0xC7:
      return 15;
    default:
      return 0;
  }
}

// Bytes the answer's fields reach, counting the command and check bytes after them. An answer
// whose data stop short of that is malformed.
std::size_t fields_end(std::uint8_t cmd) {
  switch (cmd) {
    case 0xA9:
    case 0xB2:
    case 0xC3:
    case 0xD2:
    case 0xD5:
      return 4 + 2;
    case 0xA6:
    case 0xAC:
    case 0xAD:
    case 0xD6:
      return 5 + 2;
    case 0xB6:
      return 6 + 2;
    case 0xD7:
      return 7 + 2;
    case 0xA7:
      return 8 + 2;
    case 0xA8:
      return 8 + 2;
    case 0xD9:
      return 11 + 2;
    case 0xC5:
    case 0xC7:
      return 15 + 2;
    default:
      return 2;
  }
}

}  // namespace

PresetLimits default_preset_limits() { return PresetLimits{999999, 1}; }

std::size_t DefaultCodec::get_status(Out o, std::uint8_t a) const { return frame(o, a, 0xD5); }
std::size_t DefaultCodec::start_fueling(Out o, std::uint8_t a) const { return frame(o, a, 0xC3); }
std::size_t DefaultCodec::write_price(Out o, std::uint8_t a, std::uint32_t price) const {
  return bcd_frame<3>(o, a, 0xB2, price);
}
std::size_t DefaultCodec::read_price(Out o, std::uint8_t a) const { return frame(o, a, 0xB6); }
std::size_t DefaultCodec::write_solenoid(Out o, std::uint8_t a, std::uint8_t value) const {
  const std::uint8_t d[1] = {value};
  return frame(o, a, 0xD2, d);
}
std::size_t DefaultCodec::read_solenoid(Out o, std::uint8_t a) const { return frame(o, a, 0xD6); }
std::size_t DefaultCodec::preset_amount(Out o, std::uint8_t a, std::uint32_t amount, std::uint32_t) const {
  return bcd_frame<4>(o, a, 0xB5, amount);
}
std::size_t DefaultCodec::preset_volume(Out o, std::uint8_t a, std::uint32_t volume, std::uint32_t) const {
  return bcd_frame<4>(o, a, 0xB9, volume);
}
std::size_t DefaultCodec::read_fueling(Out o, std::uint8_t a) const { return frame(o, a, 0xD9); }
std::size_t DefaultCodec::read_total(Out o, std::uint8_t a) const { return frame(o, a, 0xC5); }
std::size_t DefaultCodec::read_shift_total(Out o, std::uint8_t a) const { return frame(o, a, 0xC7); }
std::size_t DefaultCodec::stop_fueling(Out o, std::uint8_t a) const { return frame(o, a, 0xCA); }
std::size_t DefaultCodec::ask_control(Out o, std::uint8_t a) const { return frame(o, a, 0xE5); }
std::size_t DefaultCodec::return_control(Out o, std::uint8_t a) const { return frame(o, a, 0xE7); }
std::size_t DefaultCodec::clear_shift_total(Out o, std::uint8_t a) const { return frame(o, a, 0xEA); }
std::size_t DefaultCodec::pause_fueling(Out o, std::uint8_t a) const { return frame(o, a, 0xBA); }
std::size_t DefaultCodec::resume_fueling(Out o, std::uint8_t a) const { return frame(o, a, 0xB3); }
std::size_t DefaultCodec::select_nozzle(Out o, std::uint8_t a, std::uint8_t nozzle) const {
  const std::uint8_t d[1] = {nozzle};
  return frame(o, a, 0xA1, d);
}
std::size_t DefaultCodec::read_preset(Out o, std::uint8_t a) const { return frame(o, a, 0xA7); }
std::size_t DefaultCodec::read_card_id(Out o, std::uint8_t a) const { return frame(o, a, 0xA8); }
std::size_t DefaultCodec::read_error_code(Out o, std::uint8_t a) const { return frame(o, a, 0xA9); }
std::size_t DefaultCodec::read_id(Out o, std::uint8_t a) const { return frame(o, a, 0xD7); }
std::size_t DefaultCodec::reset_kb_preset_flag(Out o, std::uint8_t a) const { return frame(o, a, 0xAA); }
std::size_t DefaultCodec::reset_error_flag(Out o, std::uint8_t a) const { return frame(o, a, 0xAB); }
std::size_t DefaultCodec::read_pressure(Out o, std::uint8_t a) const { return frame(o, a, 0xAC); }
std::size_t DefaultCodec::read_flow(Out o, std::uint8_t a) const { return frame(o, a, 0xAD); }
std::size_t DefaultCodec::read_dencity(Out o, std::uint8_t a) const { return frame(o, a, 0xA6); }
std::size_t DefaultCodec::write_dencity(Out o, std::uint8_t a, std::uint16_t value) const {
  return bcd_frame<2>(o, a, 0xA2, value);
}
std::optional<PresetLimits> DefaultCodec::preset_limits(std::uint8_t) const { return default_preset_limits(); }

bool DefaultParser::is_complete_frame(std::span<const std::uint8_t> f) {
  return f.size() >= 2 && f.back() == xor_check_byte(f.first(f.size() - 1));
}

std::optional<DispenserResponse> DefaultParser::handle_frame(std::span<const std::uint8_t> f,
                                                             const std::optional<PortQueueItem>&) {
  if (!is_complete_frame(f)) return std::nullopt;
  const std::uint8_t cmd = f[f.size() - 2];
  const std::size_t smallest = smallest_frame(cmd);
  if (smallest == 0 || f.size() < smallest) return std::nullopt;
  // The fields sit in front of the command and check bytes: a frame must reach past them.
  if (f.size() < fields_end(cmd)) return std::nullopt;
  namespace bs = records::bs;
  const auto at = [&](std::size_t off, std::size_t n) { return f.subspan(off, n); };
  BsAnswer answer;
  switch (cmd) {
    case 0xA1:
      answer = bs::NozzleSelected{flag(f)};
      break;
    case 0xA2:
      answer = bs::WriteDencity{true};
      break;
    case 0xA6:
      answer = bs::ReadDencity{decode_bcd2(at(3, 2))};
      break;
    case 0xA7:
      answer = bs::ReadKBPreset{f[3] != 0 ? records::PresetType::Amount : records::PresetType::Volume,
                                decode_bcd4(at(4, 4))};
      break;
    case 0xA8:
      answer = bs::ReadCardId{decode_bcd5(at(3, 5))};
      break;
    case 0xA9:
      answer = bs::ReadErrorCode{f[3]};
      break;
    case 0xAA:
      answer = bs::ResetKbPresetFlag{};
      break;
    case 0xAB:
      answer = bs::ResetErrorFlag{};
      break;
    case 0xAC:
      answer = bs::ReadPressure{decode_bcd2(at(3, 2))};
      break;
    case 0xAD:
      answer = bs::ReadFlow{decode_bcd2(at(3, 2))};
      break;
    case 0xB2:
      answer = bs::WriteUnitPrice{flag(f)};
      break;
    case 0xB3:
      answer = bs::ResumeFueling{};
      break;
    case 0xB5:
      answer = bs::WriteAmountPreset{};
      break;
    case 0xB6:
      answer = bs::ReadUnitPrice{decode_bcd3(at(3, 3))};
      break;
    case 0xB9:
      answer = bs::WriteVolumePreset{};
      break;
    case 0xBA:
      logging::print_out("R Recieve pause ");
      answer = bs::PauseFueling{};
      break;
    case 0xC3:
      logging::print_out("R Recieve start ");
      answer = bs::StartFueling{flag(f)};
      break;
    case 0xC5:
      answer = bs::ReadTotal{decode_bcd6(at(3, 6)), decode_bcd6(at(9, 6))};
      break;
    case 0xC7:
      answer = bs::ReadShiftTotal{decode_bcd6(at(3, 6)), decode_bcd6(at(9, 6))};
      break;
    case 0xCA:
      logging::print_out("R Recieve stop ");
      answer = bs::StopFueling{};
      break;
    case 0xD2:
      answer = bs::WriteSolenoid{flag(f)};
      break;
    case 0xD5:
      answer = bs::DispenserState{status_of(f[3])};
      break;
    case 0xD6:
      answer = bs::ReadSolenoid{decode_bcd2(at(3, 2))};
      break;
    case 0xD7:
      answer = bs::ReadId{decode_bcd4(at(3, 4))};
      break;
    case 0xD9:
      answer = bs::ReadFuelingData{decode_bcd4(at(3, 4)), decode_bcd4(at(7, 4))};
      break;
    case 0xE5:
      answer = bs::AskForControl{};
      break;
    case 0xE7:
      answer = bs::ReturnControl{};
      break;
    case 0xEA:
      answer = bs::ClearShiftTotal{};
      break;
    default:
      return std::nullopt;
  }
  return bs_response(f[1], false, std::move(answer));
}

}  // namespace dorvant::dispenser_serial
