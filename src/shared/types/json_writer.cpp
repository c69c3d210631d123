#include "shared/types/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "shared/types/json_double.hpp"

namespace dorvant::types {
namespace {

// 0: written as it is; otherwise the letter of a two-character escape, or 'u' for \u00xx.
constexpr auto kEscape = [] {
  struct Table {
    char v[256] = {};
  } t;
  for (int c = 0; c < 0x20; ++c) t.v[c] = 'u';
  t.v[static_cast<unsigned char>('"')] = '"';
  t.v[static_cast<unsigned char>('\\')] = '\\';
  t.v[static_cast<unsigned char>('\b')] = 'b';
  t.v[static_cast<unsigned char>('\f')] = 'f';
  t.v[static_cast<unsigned char>('\n')] = 'n';
  t.v[static_cast<unsigned char>('\r')] = 'r';
  t.v[static_cast<unsigned char>('\t')] = 't';
  return t;
}();

// True when one of the eight bytes of `w` needs an escape: below 0x20, a quote or a backslash.
// Each test is exact as a whole (some byte is zero / below 0x20) though not byte by byte; bytes
// of 0x80 and above (UTF-8) never count.
constexpr bool word_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool control = ((w - kOnes * 0x20) & ~w & kHighs) != 0;
  return control || has_zero(w ^ (kOnes * '"')) || has_zero(w ^ (kOnes * '\\'));
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* run = s.data();
  const char* end = s.data() + s.size();
  for (const char* p = run; p < end; ++p) {
    // Most text has nothing to escape: eight bytes at a time are passed over while none needs it.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word_needs_escape(word)) break;
      p += 8;
    }
    if (p == end) break;
    const char e = kEscape.v[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, p);
    out += '\\';
    if (e == 'u') {
      const auto c = static_cast<unsigned char>(*p);
      out += "u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += e;
    }
    run = p + 1;
  }
  out.append(run, end);
  out += '"';
}

void JsonWriter::integer(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::integer(std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::number(double v) { append_json_double(out_, v); }

void JsonWriter::number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::UInt:
      integer(n.u);
      break;
    case JsonNumber::Kind::Int:
      integer(n.i);
      break;
    case JsonNumber::Kind::Double:
      number(n.d);
      break;
  }
}

void JsonWriter::string(std::string_view s) { append_json_string(out_, s); }

void JsonWriter::key(std::string_view k) {
  const bool first = out_.back() == '{';
  // A record's keys are short names with nothing to escape: written in one piece.
  char piece[64];
  if (k.size() + 4 <= sizeof piece &&
      std::none_of(k.begin(), k.end(), [](char c) { return kEscape.v[static_cast<unsigned char>(c)] != 0; })) {
    char* at = piece;
    if (!first) *at++ = ',';
    *at++ = '"';
    at = std::copy(k.begin(), k.end(), at);
    *at++ = '"';
    *at++ = ':';
    out_.append(piece, at);
    return;
  }
  if (!first) out_ += ',';
  append_json_string(out_, k);
  out_ += ':';
}

void JsonWriter::value(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::Null:
      null();
      return;
    case Json::Kind::Bool:
      boolean(*v.as_bool());
      return;
    case Json::Kind::Int:
      integer(*v.as_i64());
      return;
    case Json::Kind::UInt:
      integer(*v.as_u64());
      return;
    case Json::Kind::Double:
      number(*v.as_f64());
      return;
    case Json::Kind::String:
      string(*v.as_string());
      return;
    case Json::Kind::Array:
      begin_array();
      for (const Json& item : *v.as_array()) {
        element();
        value(item);
      }
      end_array();
      return;
    case Json::Kind::Object:
      begin_object();
      for (const JsonMember* m : sorted_members(*v.as_object())) {
        key(m->key);
        value(m->value);
      }
      end_object();
      return;
  }
}

}  // namespace dorvant::types
