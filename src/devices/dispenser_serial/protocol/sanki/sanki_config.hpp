#pragma once
// The Sanki addressing and the per-port store of side configurations.
//
// A Sanki port address names one nozzle; the wire names a side (its base address, 1..99) and the
// nozzle's number on it (1..9). The port's slot list maps one to the other:
//
//   std::vector<SankiNozzleSlot> slots{{1, 12, 1}, {2, 12, 2}};   // port 1, 2 -> side 12, nozzle 1, 2
//
// A side's decimals are learnt from its configuration answer; until then nothing of that side
// is decoded and no value request is written. The cache is shared by the port's codecs (readers)
// and its parser (the only writer).

#include <cstdint>
#include <map>
#include <optional>
#include <mutex>
#include <shared_mutex>

namespace dorvant::dispenser_serial {

struct SankiNozzleSlot {
  std::uint8_t port_address = 0;
  std::uint8_t side_address = 0;
  std::uint8_t nozzle = 0;
  friend bool operator==(const SankiNozzleSlot&, const SankiNozzleSlot&) = default;
};

// What a side reports about itself: its nozzle count and the decimals of money, volume and unit
// price.
struct SankiSideConfig {
  std::uint8_t nozzles = 0;
  std::uint8_t money_dec = 0;
  std::uint8_t volume_dec = 0;
  std::uint8_t ppu_dec = 0;
  friend bool operator==(const SankiSideConfig&, const SankiSideConfig&) = default;
};

class SankiConfigCache {
 public:
  std::optional<SankiSideConfig> find(std::uint8_t side_address) const {
    std::shared_lock lock(mutex_);
    auto it = sides_.find(side_address);
    if (it == sides_.end()) return std::nullopt;
    return it->second;
  }
  void store(std::uint8_t side_address, const SankiSideConfig& config) {
    std::unique_lock lock(mutex_);
    sides_[side_address] = config;
  }
  bool contains(std::uint8_t side_address) const { return find(side_address).has_value(); }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::uint8_t, SankiSideConfig> sides_;
};

}  // namespace dorvant::dispenser_serial
