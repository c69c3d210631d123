#pragma once
// The per-port table of Azt dispenser settings: one entry per port address, made when the port is
// set up and never added to or removed afterwards. The parser fills in field widths and the
// protocol version from the pumps' answers; the codecs read them to size number fields.

#include <cstdint>
#include <map>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <span>

namespace dorvant::dispenser_serial {

// Widths of the wire's number fields, in digits.
struct AztFieldWidths {
  std::uint8_t volume = 0;
  std::uint8_t price = 0;
  std::uint8_t money = 0;
  friend bool operator==(const AztFieldWidths&, const AztFieldWidths&) = default;
};

struct AztAddressState {
  std::optional<std::uint32_t> protocol_version;
  std::optional<AztFieldWidths> widths;
  std::uint8_t price_dec = 0;
  std::uint8_t money_dec = 0;
  std::uint8_t volume_dec = 2;
  friend bool operator==(const AztAddressState&, const AztAddressState&) = default;
};

class AztState {
 public:
  AztState() = default;
  explicit AztState(std::span<const std::uint8_t> addresses) {
    for (auto a : addresses) entries_.emplace(a, AztAddressState{});
  }
  // The entry of an address, or none when the port has no such address.
  std::optional<AztAddressState> find(std::uint8_t address) const {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  // Changes an existing entry; false when the address has none.
  template <class F>
  bool update(std::uint8_t address, F&& change) {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end()) return false;
    change(it->second);
    return true;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::uint8_t, AztAddressState> entries_;
};

}  // namespace dorvant::dispenser_serial
