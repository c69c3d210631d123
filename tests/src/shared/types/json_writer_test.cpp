#include "shared/types/json_writer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dorvant::types {
namespace {

TEST(JsonWriterTest, StringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"\x7f", "\"\x7f\""},
      {"Привет ☃ 😀", "\"Привет ☃ 😀\""},
  };
  for (const auto& [in, out] : cases) {
    std::string s;
    append_json_string(s, in);
    EXPECT_EQ(s, out);
  }
}

TEST(JsonWriterTest, CompactNumbersAndNesting) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("max");
  w.integer(std::uint64_t{18446744073709551615u});
  w.key("min");
  w.integer(std::int64_t{-9223372036854775807 - 1});
  w.key("d");
  w.number(1500.0);
  w.key("list");
  w.begin_array();
  w.element();
  w.begin_array();
  w.end_array();
  w.element();
  w.null();
  w.end_array();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.end_object();
  EXPECT_EQ(out, R"({"max":18446744073709551615,"min":-9223372036854775808,"d":1500.0,"list":[[],null],"empty":{}})");
}

}  // namespace
}  // namespace dorvant::types
