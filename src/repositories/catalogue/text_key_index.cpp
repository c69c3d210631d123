#include "repositories/catalogue/text_key_index.hpp"

#include <bit>
#include <functional>
#include <stdexcept>

namespace dorvant::repositories {

namespace {

constexpr std::size_t kFewestSlots = 16;

std::uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Slots for `keys` keys at most half full.
std::size_t slots_for(std::size_t keys) { return std::bit_ceil(std::max(kFewestSlots, keys * 2)); }

}  // namespace

TextKeyIndex::TextKeyIndex(std::size_t expected) : slots_(slots_for(expected)) {}

std::size_t TextKeyIndex::slot_of(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.number == kEmpty) return i;
    if (slot.hash == hash && slot.length == key.size() && arena_.compare(slot.at, slot.length, key) == 0) return i;
  }
}

std::uint32_t TextKeyIndex::add(std::string_view key) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const auto hash = key_hash(key);
  Slot& slot = slots_[slot_of(key, hash)];
  if (slot.number != kEmpty) return slot.number;
  if (count_ >= kEmpty) throw std::length_error("too many keys");
  slot.hash = hash;
  slot.at = arena_.size();
  slot.length = static_cast<std::uint32_t>(key.size());
  slot.number = static_cast<std::uint32_t>(count_++);
  arena_.append(key);
  return slot.number;
}

std::optional<std::uint32_t> TextKeyIndex::find(std::string_view key) const {
  const Slot& slot = slots_[slot_of(key, key_hash(key))];
  if (slot.number == kEmpty) return std::nullopt;
  return slot.number;
}

void TextKeyIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kEmpty) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].number != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace dorvant::repositories
