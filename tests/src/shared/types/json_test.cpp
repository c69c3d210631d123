/*
 * Covers the JSON value type, its parser and its writer. The parser tests fix the message, line
 * and column of syntax errors, the choice between unsigned, signed and double numbers, the nesting
 * limit, and behaviour on huge or damaged text. Parsing keeps members in text order with repeats,
 * while writing sorts them, and several expectations rest on that difference.
 */
#include "shared/types/json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shared/types/json_kinds.hpp"
#include "shared/types/json_text_reader.hpp"

namespace dorvant::types {
namespace {

// The marker matches no expected message, so an input that parses against expectation fails its
// row.
std::string parse_error(std::string_view text) {
  auto v = parse_json(text);
  return v ? std::string("<parsed>") : v.error().message;
}

struct SyntaxCase {
  std::string text;
  std::string error;
};

TEST(JsonParseTest, SyntaxErrorsCarryTheirPosition) {
  // Columns count from 1 and start afresh on each line. A bad character is reported at its own
  // column, such as 4 for the 2 in [1 2], while text that ends early gives the last column read, 4
  // for "abc without its closing quote. In 01 the 0 is a complete number, so the 1 is trailing.
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"x", "expected value at line 1 column 1"},
      {"\n\n  x", "expected value at line 3 column 3"},
      {"[1,2] x", "trailing characters at line 1 column 7"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12")", "invalid escape at line 1 column 6"},
      {R"("\udc00")", "invalid unicode code point at line 1 column 7"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 7"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"01", "trailing characters at line 1 column 2"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},          // overlong
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},      // surrogate
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // above U+10FFFF
      {"\"ab\xe2\x82\"", "invalid unicode code point at line 1 column 4"},        // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

// The plain run of a string's bytes ends at its first quote, backslash, control or non-ASCII byte,
// wherever that falls in an eight-byte word; spaces and DEL are plain.
TEST(JsonParseTest, PlainRunStopsAtTheFirstByteAStringCannotHoldAsItIs) {
  for (const char stop : {'"', '\\', '\0', '\x1f', '\n', '\x80', '\xC3', '\xff'}) {
    // Nineteen bytes make two eight-byte words and a tail of three, so the stop byte visits each
    // position in both words and the tail.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = stop;
      EXPECT_EQ(json_plain_run(text), at) << static_cast<int>(static_cast<unsigned char>(stop)) << " at " << at;
    }
  }
  EXPECT_EQ(json_plain_run("a b~\x7f c d e f g h i"), 19u);
  EXPECT_EQ(json_plain_run(""), 0u);
  // A borrow from the byte before must not stop the run: every printable byte after every other.
  std::string printable;
  for (int c = 0x20; c < 0x80; ++c)
    if (c != '"' && c != '\\') printable += static_cast<char>(c);
  // The shift moves each character through the eight positions of a word, so neighbours also meet
  // across a word boundary.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    const std::string text = std::string(shift, 'x') + printable;
    EXPECT_EQ(json_plain_run(text), text.size()) << shift;
  }
}

TEST(JsonParseTest, ValuesAndNumbers) {
  auto v = parse_json(R"( {"b":[1,-2,3.5,1e2,true,false,null],"a":"x\u00e9\ud83d\ude00\n","b":{}} )");
  ASSERT_TRUE(v) << v.error().message;
  const JsonObject& members = *v->as_object();
  ASSERT_EQ(members.size(), 3u);  // text order, repeats kept
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(*members[1].value.as_string(), "x\xc3\xa9\xf0\x9f\x98\x80\n");
  EXPECT_TRUE(v->find("b")->is_object());  // the last one
  const JsonArray& items = *members[0].value.as_array();
  EXPECT_EQ(items[0].kind(), Json::Kind::UInt);
  EXPECT_EQ(items[1].kind(), Json::Kind::Int);
  EXPECT_EQ(items[3].kind(), Json::Kind::Double);
  // Writing sorts the keys and keeps one member per key, the last, so the array under the first b
  // is gone.
  EXPECT_EQ(to_json_text(*v), R"({"a":"xé😀\n","b":{}})");
}

TEST(JsonParseTest, IntegerRangeAndDoubles) {
  struct Case {
    std::string text;
    Json::Kind kind;
    std::string written;
  };
  // Whole numbers stay exact up to 2^64 - 1 and down to -2^63; one step further they become
  // doubles and round. -0 is a double since an integer would lose its sign. Too small a value
  // reads as 0.0, whereas 1e400 is an error.
  const Case cases[] = {
      {"18446744073709551615", Json::Kind::UInt, "18446744073709551615"},
      {"18446744073709551616", Json::Kind::Double, "1.8446744073709552e19"},
      {"-9223372036854775808", Json::Kind::Int, "-9223372036854775808"},
      {"-9223372036854775809", Json::Kind::Double, "-9.223372036854776e18"},
      {"-0", Json::Kind::Double, "-0.0"},
      {"0", Json::Kind::UInt, "0"},
      {"1.0", Json::Kind::Double, "1.0"},
      {"1E2", Json::Kind::Double, "100.0"},
      {"1e-400", Json::Kind::Double, "0.0"},
      {"123456789012345678901234567890", Json::Kind::Double, "1.2345678901234568e29"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    EXPECT_EQ(to_json_text(*v), c.written) << c.text;
  }
}

TEST(JsonParseTest, DepthLimit) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_json(ok));
  // 128 levels are allowed, so the 129th bracket is the one refused, at column 129.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 129");
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += R"({"a":)";
  // Each opening takes five bytes, so the 129th brace stands at 128 * 5 + 1 = 641.
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 641");
}

TEST(JsonRobustnessTest, HugeNestingLongStringsAndGarbage) {
  // The parse stops at the 129th bracket, so the length of the run does not deepen the recursion.
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(parse_error(std::string(100000, '{')), "key must be a string at line 1 column 2");
  std::string arrays_in_objects;
  for (int i = 0; i < 50000; ++i) arrays_in_objects += R"({"k":[)";
  EXPECT_NE(parse_error(arrays_in_objects).find("recursion limit exceeded"), std::string::npos);

  const std::string big = "\"" + std::string(10 * 1024 * 1024, 'a') + "\"";
  auto v = parse_json(big);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_string()->size(), 10u * 1024 * 1024);
  EXPECT_EQ(to_json_text(*v).size(), big.size());

  // Every prefix of a valid document fails cleanly, and never parses as something else.
  const std::string doc = R"({"a":[1,2.5,-3e2,"x\"y",true,null,{"b":{}}],"c":"é"})";
  // The outer object stays open until its last byte, so no shorter prefix can be a complete value.
  // A bare 12 would not do here, as its prefix 1 is valid.
  for (std::size_t n = 0; n < doc.size(); ++n) EXPECT_FALSE(parse_json(doc.substr(0, n))) << n;
  // Every single-byte change either parses or fails; none crashes.
  for (std::size_t n = 0; n < doc.size(); ++n) {
    // The int{...} forms give the list one element type; a mix of int and char would not deduce.
    for (int b : {0, 0x7f, 0x80, 0xff, int{'"'}, int{'\\'}, int{'['}, int{'}'}}) {
      std::string bad = doc;
      bad[n] = static_cast<char>(b);
      (void)parse_json(bad);
    }
  }
}

TEST(JsonValueTest, BuildCompareAndSortedText) {
  Json v = Json::object();
  v.set("b", 1);
  v.set("a", Json::array({nullptr, true, -5, 2.5, "t"}));
  // set replaces an existing key, whereas the parser keeps repeats.
  v.set("b", "again");
  Json w = Json::object();
  w.set("a", Json::array({nullptr, true, -5, 2.5, "t"}));
  w.set("b", "again");
  // Equality ignores the order of members: v got b first, w got a first.
  EXPECT_EQ(v, w);
  EXPECT_EQ(to_json_text(v), R"({"a":[null,true,-5,2.5,"t"],"b":"again"})");
  // The number's kind is part of equality, so 1 and 1.0 differ.
  EXPECT_NE(Json(1), Json(1.0));
  EXPECT_EQ(Json(std::int64_t{5}).kind(), Json::Kind::UInt);
  EXPECT_EQ(*Json(-5).as_i64(), -5);
  EXPECT_FALSE(Json(-5).as_u64());
  EXPECT_EQ(*Json(7u).as_f64(), 7.0);
  EXPECT_EQ(Json().find("x"), nullptr);
}

TEST(JsonValueTest, SortedAtEveryLevelByBytes) {
  auto v = parse_json(R"({"b":{"z":1,"a":[{"y":1,"x":2}]},"B":0,"a":null,"é":1,"id":1,"image_paths":2})");
  ASSERT_TRUE(v);
  // Bytes, not letters, set the order: B is 0x42, before a at 0x61, and é starts with 0xc3, after
  // the ASCII keys. Objects inside arrays are sorted too.
  EXPECT_EQ(to_json_text(*v), R"({"B":0,"a":null,"b":{"a":[{"x":2,"y":1}],"z":1},"id":1,"image_paths":2,"é":1})");
}

}  // namespace
}  // namespace dorvant::types
