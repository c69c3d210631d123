#include "shared/types/json_writer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shared/types/hash.hpp"
#include "shared/types/json.hpp"

namespace dorvant::types {
namespace {

TEST(JsonWriterTest, StringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},           {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"}, {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x1b[0m", R"("\u001b[0m")"},     {"\x7f", "\"\x7f\""},
      {"Привет ☃ 😀", "\"Привет ☃ 😀\""},
  };
  for (const auto& [in, out] : cases) {
    std::string s;
    append_json_string(s, in);
    EXPECT_EQ(s, out);
  }
}

// Long text is scanned eight bytes at a time: a character to escape is found at every place of
// a long string, and the characters next to the escaped ranges (space, 0x7f, UTF-8) pass as
// they are.
TEST(JsonWriterTest, StringEscapesAtEveryPlaceOfLongText) {
  const auto expected = [](const std::string& in) {
    std::string out = "\"";
    for (const char c : in) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else if (u < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 0xf];
      } else {
        out += c;
      }
    }
    return out + "\"";
  };
  const std::string base = "abcdefgh ijklmno\x7fПривет 23456";
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\0', ' ', '\x7f', '!', '#', '[', ']'}) {
    for (std::size_t at = 0; at < base.size(); ++at) {
      std::string in = base;
      in[at] = special;
      std::string out;
      append_json_string(out, in);
      EXPECT_EQ(out, expected(in)) << "char " << static_cast<int>(special) << " at " << at;
    }
  }
}

// Keys are escaped as strings are, whatever their length; a second key gets its comma.
TEST(JsonWriterTest, KeysEscapedAndSeparated) {
  const std::string long_key(70, 'k');
  const std::pair<std::string, std::string> cases[] = {
      {"id", R"({"id":1,"id":1})"},
      {"", R"({"":1,"":1})"},
      {"q\"\n", R"({"q\"\n":1,"q\"\n":1})"},
      {long_key, "{\"" + long_key + "\":1,\"" + long_key + "\":1}"},
      {long_key + "\t", "{\"" + long_key + "\\t\":1,\"" + long_key + "\\t\":1}"},
  };
  for (const auto& [key, text] : cases) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    for (int i = 0; i < 2; ++i) {
      w.key(key);
      w.integer(std::int64_t{1});
    }
    w.end_object();
    EXPECT_EQ(out, text) << key;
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

// The document checksum: SHA-256 over the canonical (sorted, compact) text of a view built as a
// Json value, members added in no particular order.
TEST(JsonWriterTest, CanonicalTextChecksumGolden) {
  auto item = [](const char* id, const char* amount, const char* price, Json product, const char* quantity, Json tank) {
    Json v = Json::object();
    v.set("tank", std::move(tank));
    v.set("quantity", quantity);
    v.set("product", std::move(product));
    v.set("price", price);
    v.set("id", id);
    v.set("discount", "0.00");
    v.set("amount", amount);
    return v;
  };
  Json payment = Json::object();
  payment.set("voucher_number", "");
  payment.set("type", "cash");
  payment.set("transaction_id", "");
  payment.set("id", "pay-1");
  payment.set("card", nullptr);
  payment.set("amount", "150.00");
  Json doc = Json::object();
  doc.set("vehicle", nullptr);
  doc.set("type", "sale");
  doc.set("tax", "25.00");
  doc.set("shift", "shift-1");
  doc.set("posted_at", "2025-03-01T12:04:05Z");
  doc.set("payments", Json::array({payment}));
  doc.set("number", "15");
  doc.set("items", Json::array({item("item-1", "50.00", "100.00", "prod-2", "0.500", "tank-1"),
                                item("item-2", "100.00", "50.00", "prod-1", "2.000", nullptr)}));
  doc.set("id", "doc-1");
  doc.set("discount", "0.00");
  doc.set("counterparty", nullptr);
  doc.set("contract", nullptr);
  doc.set("comment", "");
  doc.set("base_document", nullptr);
  doc.set("amount", "150.00");

  const std::string canonical = to_json_text(doc);
  EXPECT_EQ(canonical.size(), 592u);
  EXPECT_EQ(
      canonical,
      R"({"amount":"150.00","base_document":null,"comment":"","contract":null,"counterparty":null,"discount":"0.00","id":"doc-1","items":[{"amount":"50.00","discount":"0.00","id":"item-1","price":"100.00","product":"prod-2","quantity":"0.500","tank":"tank-1"},{"amount":"100.00","discount":"0.00","id":"item-2","price":"50.00","product":"prod-1","quantity":"2.000","tank":null}],"number":"15","payments":[{"amount":"150.00","card":null,"id":"pay-1","transaction_id":"","type":"cash","voucher_number":""}],"posted_at":"2025-03-01T12:04:05Z","shift":"shift-1","tax":"25.00","type":"sale","vehicle":null})");
  EXPECT_EQ("r1:sha256:" + sha256_hex(canonical),
            "r1:sha256:a9e8bb899b46ea5b17de6590b1fa63630aaf8f0d738e0c024a9575a3a0d22f71");

  // A comment with a quotation mark, a line break and Cyrillic letters.
  doc.set("comment", "\"Ок\"\n");
  EXPECT_NE(to_json_text(doc).find(R"("comment":"\"Ок\"\n")"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::types
