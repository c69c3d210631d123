#include "repositories/catalogue/text_key_index.hpp"

#include <gtest/gtest.h>

#include <unordered_map>

namespace dorvant::repositories {
namespace {

TEST(TextKeyIndex, NumbersKeysInFirstSeenOrderAndFindsOnlyAddedOnes) {
  TextKeyIndex index;
  EXPECT_EQ(index.add("b"), 0U);
  EXPECT_EQ(index.add("a"), 1U);
  EXPECT_EQ(index.add("b"), 0U);
  EXPECT_EQ(index.add(""), 2U);
  EXPECT_EQ(index.size(), 3U);
  EXPECT_EQ(index.find("a"), 1U);
  EXPECT_EQ(index.find(""), 2U);
  // A prefix, a longer key and another case are other keys.
  for (const char* other : {"ab", "A", "bb", " b"}) EXPECT_FALSE(index.find(other)) << other;
}

// Far more keys than the room it was made for: it grows and keeps every number; keys that
// differ only in their last byte or in length stay apart.
TEST(TextKeyIndex, KeepsEveryKeyWhileItGrows) {
  TextKeyIndex index(4);
  std::unordered_map<std::string, std::uint32_t> expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "3f2a1c9e-0000-4000-8000-" + std::to_string(i) + (i % 2 ? "" : "x");
    expected.emplace(key, index.add(key));
  }
  ASSERT_EQ(index.size(), expected.size());
  for (const auto& [key, number] : expected) {
    ASSERT_EQ(index.find(key), number) << key;
    ASSERT_EQ(index.add(key), number) << key;
  }
  EXPECT_EQ(index.size(), expected.size());
}

}  // namespace
}  // namespace dorvant::repositories
