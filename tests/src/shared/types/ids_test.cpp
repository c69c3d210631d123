#include "shared/types/ids.hpp"

#include <gtest/gtest.h>

#include <set>

namespace dorvant::types {
namespace {

TEST(UuidV4, LowerCaseVersionFourWithTheRfcVariant) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid_v4();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_TRUE(is_uuid_text(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'F') << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidV8, NameBasedFromSha256) {
  EXPECT_EQ(uuid_v8_sha256("abc\n"), "edeaaff3-f177-8ad2-8886-73770c6d6409");
  EXPECT_EQ(uuid_v8_sha256("a\nb\n"), uuid_v8_sha256("a\nb\n"));
  EXPECT_NE(uuid_v8_sha256("a\nb\n"), uuid_v8_sha256("b\na\n"));
  const std::string id = uuid_v8_sha256("");
  EXPECT_EQ(id[14], '8');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

TEST(UuidText, Recognition) {
  EXPECT_TRUE(is_uuid_text("EDEAAFF3-f177-8ad2-8886-73770c6d6409"));
  EXPECT_FALSE(is_uuid_text("edeaaff3f1778ad2888673770c6d6409"));
  EXPECT_FALSE(is_uuid_text("edeaaff3-f177-8ad2-8886-73770c6d640g"));
  EXPECT_FALSE(is_uuid_text("edeaaff3-f177-8ad2-8886_73770c6d6409"));
}

TEST(RandomBytes, DeliversTheCountAsked) {
  EXPECT_EQ(random_bytes(0)->size(), 0u);
  const auto a = random_bytes(32);
  const auto b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace dorvant::types
