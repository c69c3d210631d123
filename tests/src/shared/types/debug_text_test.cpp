/*
 * Pins the debug text of records declared with DORVANT_RECORD and of the quoted strings inside
 * them. The macro takes the type and its fields, and debug_text prints them in that order; strings
 * go through the same kind of escaping that as_quoted exercises directly.
 */
#include "shared/types/debug_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/types/record.hpp"

namespace dorvant::types {
namespace {

struct UpdateOrderCommentDTO {
  std::string order_id;
  std::optional<std::string> comment;
};
DORVANT_RECORD(UpdateOrderCommentDTO, order_id, comment)

struct LimitDTO {
  double limit_value = 0;
  std::int32_t delta = 0;
  std::vector<std::string> tags;
};
DORVANT_RECORD(LimitDTO, limit_value, delta, tags)

struct Empty {};
// A record without fields prints as its bare name, with no braces.
DORVANT_RECORD(Empty)

std::string as_quoted(std::string_view s) {
  std::string out;
  append_debug_quoted(out, s);
  return out;
}

TEST(DebugTextTest, QuotedTexts) {
  // Invisible characters such as U+00AD and U+FEFF are escaped by code point, not by byte. The
  // lone byte FF is not valid UTF-8 and comes out as the replacement character U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"Shop", R"("Shop")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"l1\nl2\r\t", R"("l1\nl2\r\t")"},
      {std::string("nul\0", 4), R"("nul\0")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"it's", R"("it's")"},
      {"Привет", R"("Привет")"},
      {"\xc2\x85\xc2\xad\xe2\x80\x8b\xef\xbb\xbf", R"("\u{85}\u{ad}\u{200b}\u{feff}")"},
      {"\xff", R"("\u{fffd}")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(as_quoted(in), out);
}

TEST(DebugTextTest, RecordForms) {
  EXPECT_EQ(debug_text(UpdateOrderCommentDTO{"o-1", "late delivery"}),
            R"(UpdateOrderCommentDTO { order_id: "o-1", comment: Some("late delivery") })");
  EXPECT_EQ(debug_text(UpdateOrderCommentDTO{"o-1", std::nullopt}),
            R"(UpdateOrderCommentDTO { order_id: "o-1", comment: None })");
  // A whole double keeps a decimal part, 100.0, which tells it apart from an integer field such as
  // delta.
  EXPECT_EQ(debug_text(LimitDTO{100, -3, {}}), "LimitDTO { limit_value: 100.0, delta: -3, tags: [] }");
  EXPECT_EQ(debug_text(LimitDTO{1.5e-5, 0, {"a", "b"}}),
            R"(LimitDTO { limit_value: 1.5e-5, delta: 0, tags: ["a", "b"] })");
  EXPECT_EQ(debug_text(Empty{}), "Empty");
}

}  // namespace
}  // namespace dorvant::types
