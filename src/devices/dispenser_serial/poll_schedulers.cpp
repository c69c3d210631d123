#include "devices/dispenser_serial/poll_schedulers.hpp"

#include <algorithm>

namespace dorvant::dispenser_serial {

GroupScheduler new_group_scheduler(const std::vector<std::size_t>& group_sizes) {
  const std::size_t n = std::max<std::size_t>(group_sizes.size(), 1);
  GroupScheduler s;
  s.silence.assign(n, 0);
  s.probation.assign(n, 0);
  s.weight.assign(n, 1);
  for (std::size_t i = 0; i < group_sizes.size(); ++i) {
    s.weight[i] =
        group_sizes[i] == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::size_t>(group_sizes[i], 0xFFFFFFFFu));
  }
  return s;
}

std::size_t next_group(GroupScheduler& s) {
  const std::size_t n = s.slots();
  const std::size_t start = s.cursor;
  for (std::size_t tried = 0; tried < n; ++tried) {
    s.cursor = (s.cursor + 1) % n;
    if (s.cursor == 0) {
      ++s.pass;
      s.probed_this_pass = false;
    }
    const std::size_t i = s.cursor;
    if (static_cast<std::uint64_t>(s.silence[i]) < 3ULL * s.weight[i]) return i;
    if (!s.probed_this_pass && s.pass >= s.probation[i]) {
      s.probation[i] = s.pass + 5;
      s.probed_this_pass = true;
      return i;
    }
  }
  s.cursor = (start + 1) % n;
  return s.cursor;
}

ConfigReadScheduler::ConfigReadScheduler(std::vector<std::uint8_t> addresses, std::shared_ptr<AztState> state)
    : state_(std::move(state)) {
  for (auto a : addresses) entries_.push_back({a, std::nullopt, DispenserCommandKind::ReadConfig});
}

std::optional<std::pair<std::uint8_t, DispenserCommandKind>> ConfigReadScheduler::next_config_read(
    types::MonotonicTime now) {
  if (entries_.empty() || !state_) return std::nullopt;
  for (auto& e : entries_) {
    const auto record = state_->find(e.address);
    if (!record) continue;
    DispenserCommandKind wanted = DispenserCommandKind::ReadConfig;
    if (record->widths || unsupported_.contains({e.address, DispenserCommandKind::ReadConfig})) {
      if (record->protocol_version || unsupported_.contains({e.address, DispenserCommandKind::ReadSoftwareVersion})) {
        continue;
      }
      wanted = DispenserCommandKind::ReadSoftwareVersion;
    }
    const bool due = !e.last_chosen || e.last_read != wanted ||
                     std::chrono::duration_cast<std::chrono::seconds>(now - *e.last_chosen) >= kConfigReadInterval;
    if (!due) continue;
    e.last_chosen = now;
    e.last_read = wanted;
    return std::pair{e.address, wanted};
  }
  return std::nullopt;
}

void ConfigReadScheduler::ask_config_now(std::uint8_t address) {
  for (auto& e : entries_) {
    if (e.address == address) e.last_chosen.reset();
  }
}

void ConfigReadScheduler::mark_config_read_unsupported(std::uint8_t address, DispenserCommandKind read) {
  unsupported_.insert({address, read});
}

SankiConfigScheduler::SankiConfigScheduler(const std::vector<SankiNozzleSlot>& slots,
                                           std::shared_ptr<SankiConfigCache> cache)
    : cache_(std::move(cache)) {
  for (const auto& s : slots) {
    const bool seen = std::any_of(entries_.begin(), entries_.end(),
                                  [&](const SankiConfigEntry& e) { return e.side_address == s.side_address; });
    if (!seen) entries_.push_back({std::nullopt, s.side_address, s.port_address});
  }
}

std::optional<std::uint8_t> SankiConfigScheduler::next_sanki_config_read(types::MonotonicTime now) {
  if (entries_.empty()) return std::nullopt;
  if (cache_) {
    std::erase_if(entries_, [&](const SankiConfigEntry& e) { return cache_->contains(e.side_address); });
  }
  for (auto& e : entries_) {
    if (!e.last_asked || std::chrono::duration_cast<std::chrono::seconds>(now - *e.last_asked) >= kConfigReadInterval) {
      e.last_asked = now;
      return e.port_address;
    }
  }
  return std::nullopt;
}

}  // namespace dorvant::dispenser_serial
