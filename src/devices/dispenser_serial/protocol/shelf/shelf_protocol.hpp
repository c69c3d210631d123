#pragma once
// Shelf ("SHELF V2.2", 8N1 then 8E1): 2D, address, message index, LEN, command or answer code,
// payload, CRC-16/XMODEM low byte first; numbers little-endian.
//
//   encode_shelf_frame(1, 0, 0x01, {})     // 2D 01 00 07 01 CC D6
//
// Each request carries the index of the last accepted answer from its address plus one (0 before
// any). The codec and parser of one factory call share a ShelfState: prices sent or read (to turn
// a pour's volume into money), indexes, the first half of a shift-total read and whether the pump
// is a methane or a liquid-fuel dispenser.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/dispenser_serial/protocol_codec.hpp"

namespace dorvant::dispenser_serial {

enum class ShelfKind : std::uint8_t { Unknown, Methane, Liquid };
std::string_view shelf_kind_name(ShelfKind kind);

struct ShelfAddressState {
  std::optional<std::uint32_t> price;
  std::optional<std::pair<std::uint32_t, types::MonotonicTime>> pending_shift_volume;
  std::optional<std::uint8_t> last_index;
  ShelfKind kind = ShelfKind::Unknown;
  std::uint8_t probe_count = 0;
};

class ShelfState {
 public:
  // Runs `f` on the address's entry (made with defaults on first touch) under the lock.
  template <class F>
  auto with(std::uint8_t address, F&& f) {
    std::lock_guard lock(mutex_);
    return f(entries_[address]);
  }

 private:
  std::mutex mutex_;
  std::map<std::uint8_t, ShelfAddressState> entries_;
};

struct ShelfFrame {
  std::uint8_t address = 0;
  std::uint8_t index = 0;
  std::uint8_t code = 0;
  std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> encode_shelf_frame(std::uint8_t address, std::uint8_t index, std::uint8_t command,
                                             std::span<const std::uint8_t> payload);
std::optional<ShelfFrame> decode_shelf_frame(std::span<const std::uint8_t> bytes);

class ShelfCodec final : public ProtocolCodec {
 public:
  ShelfCodec(std::shared_ptr<ShelfState> state, const types::Clock& clock = types::SystemClock::instance());

  std::size_t get_status(Out out, std::uint8_t address) const override;
  std::size_t read_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_price(Out out, std::uint8_t address) const override;
  std::size_t write_price(Out out, std::uint8_t address, std::uint32_t price) const override;
  std::size_t read_transaction(Out out, std::uint8_t address) const override;
  std::size_t preset_volume(Out out, std::uint8_t address, std::uint32_t volume, std::uint32_t price) const override;
  std::size_t preset_amount(Out out, std::uint8_t address, std::uint32_t amount, std::uint32_t price) const override;
  std::size_t clear_shift_total(Out out, std::uint8_t address) const override;
  std::size_t pause_fueling(Out out, std::uint8_t address) const override;
  std::size_t stop_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_shift_total(Out out, std::uint8_t address) const override;
  std::size_t resume_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_total(Out out, std::uint8_t address) const override;
  std::size_t read_dencity(Out out, std::uint8_t address) const override;
  std::size_t read_pressure(Out out, std::uint8_t address) const override;
  std::size_t read_software_version(Out out, std::uint8_t address) const override;
  std::optional<PresetLimits> preset_limits(std::uint8_t address) const override;
  std::optional<std::uint32_t> max_volume_for_price(std::uint8_t address, std::uint32_t price) const override;
  std::optional<std::string> validate_preset(std::uint8_t address, const DispenserCommand& preset) const override;

 private:
  std::size_t request(Out out, std::uint8_t address, std::uint8_t command,
                      std::span<const std::uint8_t> payload = {}) const;
  std::size_t preset(Out out, std::uint8_t address, std::uint8_t command, std::uint32_t value,
                     std::uint32_t price) const;

  std::shared_ptr<ShelfState> state_;
  const types::Clock& clock_;
};

class ShelfParser final : public ResponseParser {
 public:
  ShelfParser(std::shared_ptr<ShelfState> state, const types::Clock& clock = types::SystemClock::instance());

  bool is_complete_frame(std::span<const std::uint8_t> frame) override;
  std::optional<DispenserResponse> handle_frame(std::span<const std::uint8_t> frame,
                                                const std::optional<PortQueueItem>& sent) override;
  std::optional<PortCommand> take_pending() override;

 private:
  bool report_once(std::uint8_t address, const char* tag);
  std::optional<BsAnswer> status(const ShelfFrame& f, std::uint8_t position);
  std::optional<BsAnswer> fueling(const ShelfFrame& f, std::uint8_t position);
  void set_kind(std::uint8_t address, ShelfKind kind);

  std::shared_ptr<ShelfState> state_;
  const types::Clock& clock_;
  std::optional<PortCommand> pending_;
  std::set<std::pair<std::uint8_t, std::string>> reported_;
};

}  // namespace dorvant::dispenser_serial
