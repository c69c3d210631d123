#pragma once
// Numbers text keys densely, 0, 1, 2, … in the order they are first added, for tables that are
// looked up by many keys at once (every product id of a long list).
//
//   TextKeyIndex index(expected_keys);
//   const std::uint32_t n = index.add(id);          // the same number for the same text
//   if (auto found = index.find(other)) use(*found);
//
// Open addressing over a power-of-two table whose slots hold each key's hash, number and place
// in one arena of key bytes: a look-up touches a slot and the key's bytes, where a node-based
// map touches a bucket, nodes and a separately allocated string. Keys are compared byte for
// byte; the hash only picks the slot. Up to 2^32 - 1 keys of any length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::repositories {

class TextKeyIndex {
 public:
  explicit TextKeyIndex(std::size_t expected = 0);

  // The key's number, the next free one when the key is new.
  std::uint32_t add(std::string_view key);
  // The key's number, or none when it was never added.
  std::optional<std::uint32_t> find(std::string_view key) const;
  // The number of keys added.
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t at = 0;  // the key's offset in arena_
    std::uint32_t length = 0;
    std::uint32_t number = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  // The slot holding `key`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view key, std::uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_;
  std::string arena_;
  std::size_t count_ = 0;
};

}  // namespace dorvant::repositories
