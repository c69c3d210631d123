#include "station/dispenser_map.hpp"

namespace dorvant::station {

void DispenserMap::insert(const std::string& id, DispenserEntity dispenser) {
  auto& s = stripe(id);
  std::unique_lock lock(s.mutex);
  s.entries.insert_or_assign(id, std::move(dispenser));
}

void DispenserMap::erase(const std::string& id) {
  auto& s = stripe(id);
  std::unique_lock lock(s.mutex);
  s.entries.erase(id);
}

std::optional<DispenserMap::WriteHandle> DispenserMap::write(const std::string& id) {
  auto& s = stripe(id);
  std::unique_lock lock(s.mutex);
  const auto it = s.entries.find(id);
  if (it == s.entries.end()) return std::nullopt;
  return WriteHandle(std::move(lock), it->second);
}

std::optional<DispenserEntity> DispenserMap::get(const std::string& id) const {
  const auto& s = stripe(id);
  std::shared_lock lock(s.mutex);
  const auto it = s.entries.find(id);
  if (it == s.entries.end()) return std::nullopt;
  return it->second;
}

bool DispenserMap::contains(const std::string& id) const {
  const auto& s = stripe(id);
  std::shared_lock lock(s.mutex);
  return s.entries.contains(id);
}

std::vector<DispenserEntity> DispenserMap::values() const {
  std::vector<DispenserEntity> out;
  for (const auto& s : stripes_) {
    std::shared_lock lock(s.mutex);
    for (const auto& [id, d] : s.entries) out.push_back(d);
  }
  return out;
}

void DispenserMap::for_each(const std::function<void(const DispenserEntity&)>& visit) const {
  for (const auto& s : stripes_) {
    std::shared_lock lock(s.mutex);
    for (const auto& [id, d] : s.entries) visit(d);
  }
}

void DispenserMap::for_each_mut(const std::function<void(DispenserEntity&)>& visit) {
  for (auto& s : stripes_) {
    std::unique_lock lock(s.mutex);
    for (auto& [id, d] : s.entries) visit(d);
  }
}

}  // namespace dorvant::station
