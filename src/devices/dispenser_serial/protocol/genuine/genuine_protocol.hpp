#pragma once
// Genuine (8N1): frames start with A5 and end with a CRC-8/MAXIM over every byte after it.
//
//   read      A5 addr 03 code count crc               GetStatus to 1: A5 01 03 00 01 35
//   write     A5 addr 10 code n payload crc           AskControl to 1: A5 01 10 5A 01 00 20
//   answers   A5 addr fn N data crc  |  A5 addr 10 code x crc (exactly 6 bytes)
//
// Numbers are packed BCD (nibbles above 9 are refused). The decimals of each address come from
// the port set-up and never change; codec and parser of one factory call share them.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/dispenser_serial/protocol/genuine/genuine_scale.hpp"
#include "devices/dispenser_serial/protocol_codec.hpp"

namespace dorvant::dispenser_serial {

struct GenuineScale {
  std::uint8_t money_dec = 0;
  std::uint8_t volume_dec = 2;
  std::uint8_t ppu_dec = 0;
};
// Built once from the port's entries and only read afterwards.
using GenuineScaleTable = std::map<std::uint8_t, GenuineScale>;
std::shared_ptr<const GenuineScaleTable> make_genuine_scale_table(const std::vector<GenuineScaleEntry>& entries);

struct GenuineFrame {
  std::uint8_t address = 0;
  std::uint8_t function = 0;
  std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> encode_genuine_read_frame(std::uint8_t address, std::uint8_t code, std::uint8_t count);
std::vector<std::uint8_t> encode_genuine_write_frame(std::uint8_t address, std::uint8_t code,
                                                     std::span<const std::uint8_t> payload);
std::optional<GenuineFrame> decode_genuine_frame(std::span<const std::uint8_t> bytes);

class GenuineCodec final : public ProtocolCodec {
 public:
  explicit GenuineCodec(std::shared_ptr<const GenuineScaleTable> scales);

  std::size_t get_status(Out out, std::uint8_t address) const override;
  std::size_t read_price(Out out, std::uint8_t address) const override;
  std::size_t read_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_total(Out out, std::uint8_t address) const override;
  std::size_t read_transaction(Out out, std::uint8_t address) const override;
  std::size_t write_price(Out out, std::uint8_t address, std::uint32_t price) const override;
  std::size_t preset_amount(Out out, std::uint8_t address, std::uint32_t amount, std::uint32_t price) const override;
  std::size_t preset_volume(Out out, std::uint8_t address, std::uint32_t volume, std::uint32_t price) const override;
  std::size_t ask_control(Out out, std::uint8_t address) const override;
  std::size_t return_control(Out out, std::uint8_t address) const override;
  std::optional<PresetLimits> preset_limits(std::uint8_t address) const override;

 private:
  std::optional<GenuineScale> scale_of(std::uint8_t address) const;
  std::shared_ptr<const GenuineScaleTable> scales_;
};

class GenuineParser final : public ResponseParser {
 public:
  explicit GenuineParser(std::shared_ptr<const GenuineScaleTable> scales);

  bool is_complete_frame(std::span<const std::uint8_t> frame) override;
  std::optional<DispenserResponse> handle_frame(std::span<const std::uint8_t> frame,
                                                const std::optional<PortQueueItem>& sent) override;
  std::optional<PortCommand> take_pending() override;

 private:
  bool report_once(std::uint8_t address, const char* kind);
  std::optional<GenuineScale> scale_of(std::uint8_t address);
  std::optional<std::uint64_t> bcd(std::uint8_t address, std::span<const std::uint8_t> bytes, unsigned from,
                                   unsigned to);
  std::optional<std::pair<std::uint64_t, std::uint64_t>> pair(std::uint8_t address, std::span<const std::uint8_t> data,
                                                              const GenuineScale& scale);
  std::optional<BsAnswer> data_answer(const GenuineFrame& f, DispenserCommandKind kind);

  std::shared_ptr<const GenuineScaleTable> scales_;
  std::optional<PortCommand> pending_;
  std::set<std::pair<std::uint8_t, std::string>> reported_;
  std::map<std::uint8_t, std::uint8_t> last_status_;
};

}  // namespace dorvant::dispenser_serial
