#pragma once
// The protocol of the BlueSky and Korvane dispensers (8E1): F5, address, A0 + n, packed-BCD data,
// command byte, 7-bit XOR check byte. Neither side keeps state.
//
//   DefaultCodec{}.get_status(buf, 1)   // F5 01 A2 D5 03

#include "devices/dispenser_serial/protocol_codec.hpp"

namespace dorvant::dispenser_serial {

class DefaultCodec final : public ProtocolCodec {
 public:
  std::size_t get_status(Out out, std::uint8_t address) const override;
  std::size_t start_fueling(Out out, std::uint8_t address) const override;
  std::size_t write_price(Out out, std::uint8_t address, std::uint32_t price) const override;
  std::size_t read_price(Out out, std::uint8_t address) const override;
  std::size_t write_solenoid(Out out, std::uint8_t address, std::uint8_t value) const override;
  std::size_t read_solenoid(Out out, std::uint8_t address) const override;
  std::size_t preset_amount(Out out, std::uint8_t address, std::uint32_t amount, std::uint32_t price) const override;
  std::size_t preset_volume(Out out, std::uint8_t address, std::uint32_t volume, std::uint32_t price) const override;
  std::size_t read_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_total(Out out, std::uint8_t address) const override;
  std::size_t read_shift_total(Out out, std::uint8_t address) const override;
  std::size_t stop_fueling(Out out, std::uint8_t address) const override;
  std::size_t ask_control(Out out, std::uint8_t address) const override;
  std::size_t return_control(Out out, std::uint8_t address) const override;
  std::size_t clear_shift_total(Out out, std::uint8_t address) const override;
  std::size_t pause_fueling(Out out, std::uint8_t address) const override;
  std::size_t resume_fueling(Out out, std::uint8_t address) const override;
  std::size_t select_nozzle(Out out, std::uint8_t address, std::uint8_t nozzle) const override;
  std::size_t read_preset(Out out, std::uint8_t address) const override;
  std::size_t read_card_id(Out out, std::uint8_t address) const override;
  std::size_t read_error_code(Out out, std::uint8_t address) const override;
  std::size_t read_id(Out out, std::uint8_t address) const override;
  std::size_t reset_kb_preset_flag(Out out, std::uint8_t address) const override;
  std::size_t reset_error_flag(Out out, std::uint8_t address) const override;
  std::size_t read_pressure(Out out, std::uint8_t address) const override;
  std::size_t read_flow(Out out, std::uint8_t address) const override;
  std::size_t read_dencity(Out out, std::uint8_t address) const override;
  std::size_t write_dencity(Out out, std::uint8_t address, std::uint16_t value) const override;
  std::optional<PresetLimits> preset_limits(std::uint8_t address) const override;
};

class DefaultParser final : public ResponseParser {
 public:
  bool is_complete_frame(std::span<const std::uint8_t> frame) override;
  std::optional<DispenserResponse> handle_frame(std::span<const std::uint8_t> frame,
                                                const std::optional<PortQueueItem>& sent) override;
  std::optional<PortCommand> take_pending() override { return std::nullopt; }
};

// The limits of the default and Shelf preset fields: max 999999, step 1.
PresetLimits default_preset_limits();

}  // namespace dorvant::dispenser_serial
