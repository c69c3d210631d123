#pragma once
// The choices a port task makes besides sending queued commands: which address group to poll
// next, which Azt address still needs its configuration or version read, and which Sanki side
// still needs its configuration.
//
//   GroupScheduler groups = new_group_scheduler({1, 2, 1});
//   next_group(groups);          // 1, 2, 0, 1, ... while every group answers
//   groups.silence[i] += 1;      // kept by the port task
//
// A group is silent once its silence reaches three times its size; silent groups are probed at
// most one per pass, each at most once in five passes.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "devices/dispenser_serial/dispenser_vocabulary.hpp"
#include "devices/dispenser_serial/protocol/azt/azt_state.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_config.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::dispenser_serial {

inline constexpr std::chrono::seconds kConfigReadInterval{5};

struct GroupScheduler {
  std::vector<std::uint32_t> silence;
  std::vector<std::uint32_t> weight;
  std::vector<std::uint64_t> probation;
  std::size_t cursor = 0;
  std::uint64_t pass = 0;
  bool probed_this_pass = false;
  std::size_t slots() const { return weight.size(); }
};

GroupScheduler new_group_scheduler(const std::vector<std::size_t>& group_sizes);
std::size_t next_group(GroupScheduler& scheduler);

struct ConfigReadEntry {
  std::uint8_t address = 0;
  std::optional<types::MonotonicTime> last_chosen;
  DispenserCommandKind last_read = DispenserCommandKind::ReadConfig;
};

class ConfigReadScheduler {
 public:
  ConfigReadScheduler(std::vector<std::uint8_t> addresses, std::shared_ptr<AztState> state);
  // (address, ReadConfig or ReadSoftwareVersion) when one is due.
  std::optional<std::pair<std::uint8_t, DispenserCommandKind>> next_config_read(types::MonotonicTime now);
  void mark_config_read_unsupported(std::uint8_t address, DispenserCommandKind read);
  // The address's configuration is asked at the next chance, whenever it was last asked.
  void ask_config_now(std::uint8_t address);

 private:
  std::vector<ConfigReadEntry> entries_;
  std::shared_ptr<AztState> state_;
  std::set<std::pair<std::uint8_t, DispenserCommandKind>> unsupported_;
};

struct SankiConfigEntry {
  std::optional<types::MonotonicTime> last_asked;
  std::uint8_t side_address = 0;
  std::uint8_t port_address = 0;
};

class SankiConfigScheduler {
 public:
  SankiConfigScheduler(const std::vector<SankiNozzleSlot>& slots, std::shared_ptr<SankiConfigCache> cache);
  // The port address to ask a side's configuration at, when one is due.
  std::optional<std::uint8_t> next_sanki_config_read(types::MonotonicTime now);
  std::size_t pending_sides() const { return entries_.size(); }

 private:
  std::vector<SankiConfigEntry> entries_;
  std::shared_ptr<SankiConfigCache> cache_;
};

}  // namespace dorvant::dispenser_serial
