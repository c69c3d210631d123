#include "shared/types/record.hpp"

#include <gtest/gtest.h>

#include "shared/types/record_enum.hpp"

namespace dorvant::types {
namespace {

struct IdDTO {
  std::string id;
};
DORVANT_RECORD(IdDTO, id)

struct MarkDTO {
  std::optional<std::string> id;
  std::string name;
};
DORVANT_RECORD(MarkDTO, id, name)

TEST(RecordTest, Smoke) {
  auto m = read_json_text<MarkDTO>(R"({"name":"Shop"})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(debug_text(*m), R"(MarkDTO { id: None, name: "Shop" })");
  EXPECT_EQ(write_json(*m), R"({"id":null,"name":"Shop"})");
  auto e = read_json_text<IdDTO>("[]");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message, "invalid length 0, expected struct IdDTO with 1 element at line 1 column 2");
}

}  // namespace
}  // namespace dorvant::types
