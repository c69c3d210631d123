#pragma once
// The dispensers held in memory, keyed by dispenser id. Entries live in stripes, each behind
// its own reader-writer lock: readers proceed together, a writer holds one stripe, never the
// whole map.

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/equipment_records.hpp"

namespace dorvant::station {

using records::DispenserEntity;

class DispenserMap {
  struct Stripe {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, DispenserEntity> entries;
  };

 public:
  // Exclusive access to one entry; the stripe stays locked for writing until the handle ends.
  class WriteHandle {
   public:
    WriteHandle(std::unique_lock<std::shared_mutex> lock, DispenserEntity& entry)
        : lock_(std::move(lock)), entry_(&entry) {}
    DispenserEntity& operator*() const { return *entry_; }
    DispenserEntity* operator->() const { return entry_; }

   private:
    std::unique_lock<std::shared_mutex> lock_;
    DispenserEntity* entry_;
  };

  // Inserts or replaces the record under the key.
  void insert(const std::string& id, DispenserEntity dispenser);
  void erase(const std::string& id);
  std::optional<WriteHandle> write(const std::string& id);
  std::optional<DispenserEntity> get(const std::string& id) const;
  bool contains(const std::string& id) const;
  std::vector<DispenserEntity> values() const;
  // Visits every entry for reading, one stripe at a time (readers of a stripe go on together).
  void for_each(const std::function<void(const DispenserEntity&)>& visit) const;
  // Visits every entry for writing, one stripe at a time.
  void for_each_mut(const std::function<void(DispenserEntity&)>& visit);

 private:
  static constexpr std::size_t kStripes = 16;
  Stripe& stripe(const std::string& id) { return stripes_[std::hash<std::string>{}(id) % kStripes]; }
  const Stripe& stripe(const std::string& id) const { return stripes_[std::hash<std::string>{}(id) % kStripes]; }

  std::array<Stripe, kStripes> stripes_;
};

}  // namespace dorvant::station
