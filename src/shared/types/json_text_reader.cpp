/*
 * Parses JSON on demand with a single cursor, p_, that only moves forward from begin_ to end_. The
 * read methods skip leading whitespace, check the grammar as they go and leave the cursor just
 * behind what they read. depth_ and first_ track the open containers, so the calls that step
 * through elements and keys know whether a comma is due. Failures carry bare text, and
 * with_position() later derives line and column from where the cursor stopped, so it must not move
 * after a failure. parse_json() shows the full order: capture, then finish, with the position
 * added to either error.
 */
#include "shared/types/json_text_reader.hpp"
#include "shared/types/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace dorvant::types {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex character, which callers must test before using the result as a digit.
int json_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte that ends a plain run inside a string.
bool plain_string_byte(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

}  // namespace

std::size_t json_plain_run(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  // A byte of `word` is zero: the classic test, exact for the lowest such byte, which is all the
  // loop needs (it stops at the word and finds the byte one at a time).
  const auto has_zero = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighBits; };
  // Whole words are skipped while none of their bytes can end the run; memcpy makes the load valid
  // at any alignment. The byte loop afterwards finds the exact stop and handles a tail shorter
  // than eight bytes. For abcdefgh followed by a quote, one word is passed and the byte loop stops
  // at once, giving 8.
  while (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    // Four tests are merged: non-ASCII bytes, quotes, backslashes and control characters. XOR with
    // a repeated character turns a matching byte into zero for has_zero. For controls, subtracting
    // 0x20 sets the high bit: 0x0a becomes 0xea. A borrow may also flag a byte above a real stop,
    // which is harmless because only zero or non-zero matters.
    const std::uint64_t stop = (word & kHighBits) | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\')) |
                               ((word - kOnes * 0x20) & ~word & kHighBits);
    if (stop != 0) break;
    p += 8;
  }
  while (p < end && plain_string_byte(static_cast<unsigned char>(*p))) ++p;
  return static_cast<std::size_t>(p - begin);
}

JsonTextReader::JsonTextReader(std::string_view text)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

void JsonTextReader::skip_ws() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

// Steps over the offending byte so that the later column counts it: in "[1 2]" the cursor stops
// behind the 2 and the column is 4. At the end of the text there is nothing to step over.
JsonError JsonTextReader::fail_here(std::string_view what) {
  if (p_ < end_) ++p_;
  return JsonError{std::string(what)};
}

JsonError JsonTextReader::syntax_error(std::string_view what) { return fail_here(what); }

// Rescans from the start of the text, so line counting costs nothing until an error occurs. Only
// line feeds start a new line, and columns count bytes, so a two-byte character counts as two.
JsonError JsonTextReader::with_position(JsonError error) const {
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* q = begin_; q < p_; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  error.message += " at line " + std::to_string(line) + " column " + std::to_string(p_ - line_start);
  return error;
}

// Decides by the first byte alone: "nope" peeks as Null and fails only in read_null(). Whitespace
// is consumed, the value is not, so repeated peeks agree. An unexpected byte is stepped over by
// the failure.
JsonResult<JsonToken> JsonTextReader::peek() {
  skip_ws();
  if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a value"});
  switch (*p_) {
    case 'n':
      return JsonToken::Null;
    case 't':
    case 'f':
      return JsonToken::Bool;
    case '"':
      return JsonToken::String;
    case '[':
      return JsonToken::Array;
    case '{':
      return JsonToken::Object;
    default:
      if (*p_ == '-' || is_digit(*p_)) return JsonToken::Number;
      return std::unexpected(fail_here("expected value"));
  }
}

// Checks only the word itself. In "nullx" the x is left for the next structural check, such as
// finish(), to reject.
JsonStatus JsonTextReader::literal(std::string_view word) {
  for (char c : word) {
    if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a value"});
    if (*p_ != c) return std::unexpected(fail_here("expected ident"));
    ++p_;
  }
  return {};
}

JsonStatus JsonTextReader::read_null() {
  skip_ws();
  return literal("null");
}

JsonResult<bool> JsonTextReader::read_bool() {
  skip_ws();
  if (p_ < end_ && *p_ == 't') {
    DORVANT_JSON_TRY(literal("true"));
    return true;
  }
  if (p_ < end_ && *p_ == 'f') {
    DORVANT_JSON_TRY(literal("false"));
    return false;
  }
  return std::unexpected(p_ == end_ ? JsonError{"EOF while parsing a value"} : fail_here("expected value"));
}

// Checks the grammar first and collects the integer part in `mag`, then picks the narrowest
// fitting form: unsigned, signed or double. An integer too large for 64 bits becomes a double
// rather than an error.
JsonResult<JsonNumber> JsonTextReader::read_number() {
  skip_ws();
  const char* start = p_;
  const bool neg = p_ < end_ && *p_ == '-';
  if (neg) ++p_;
  auto need_digit = [this]() -> JsonStatus {
    if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a value"});
    if (!is_digit(*p_)) return std::unexpected(fail_here("invalid number"));
    return {};
  };
  DORVANT_JSON_TRY(need_digit());
  std::uint64_t mag = 0;
  bool overflow = false;
  // A leading zero ends the integer part, so "01" yields 0 and the 1 is left over for the next
  // check to refuse.
  if (*p_ == '0') {
    ++p_;
  } else {
    for (; p_ < end_ && is_digit(*p_); ++p_) {
      const auto d = static_cast<std::uint64_t>(*p_ - '0');
      // Tests before multiplying, so `mag` never wraps. With mag 1844674407370955161, a next digit
      // 5 just fits the maximum, while 6 sets `overflow`. The loop still runs on to pass over the
      // remaining digits.
      if (overflow || mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        overflow = true;
      } else {
        mag = mag * 10 + d;
      }
    }
  }
  bool is_float = false;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    DORVANT_JSON_TRY(need_digit());
    while (p_ < end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    DORVANT_JSON_TRY(need_digit());
    while (p_ < end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (!is_float && !overflow) {
    if (!neg) return JsonNumber::from_u64(mag);
    // The magnitude 2^63 is legal only as the most negative integer and cannot be formed by
    // negating a positive int64, so it has its own case. Larger negatives fall through to the
    // double path. "-0" becomes a double because an integer would lose the sign.
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (mag == 0) return JsonNumber::from_f64(-0.0);
    if (mag < kMinMagnitude) return JsonNumber::from_i64(-static_cast<std::int64_t>(mag));
    if (mag == kMinMagnitude) return JsonNumber::from_i64(std::numeric_limits<std::int64_t>::min());
  }
  double d = 0;
  auto res = std::from_chars(start, p_, d);
  // from_chars reports out of range for both too large and too small, without saying which. strtod
  // tells them apart: 1e400 gives infinity and fails, while 1e-400 gives a value at or near zero
  // and is accepted. It needs a terminated string, hence the copy.
  if (res.ec == std::errc::result_out_of_range) {
    const std::string copy(start, p_);
    d = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(d)) return std::unexpected(JsonError{"number out of range"});
  }
  return JsonNumber::from_f64(d);
}

// Expects the cursor just behind the backslash and appends the decoded bytes to `scratch`, leaving
// the cursor after the whole escape, including both halves of a surrogate pair.
JsonStatus JsonTextReader::parse_escape(std::string& scratch) {
  if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a string"});
  const char c = *p_;
  switch (c) {
    case '"':
      scratch += '"';
      break;
    case '\\':
      scratch += '\\';
      break;
    case '/':
      scratch += '/';
      break;
    case 'b':
      scratch += '\b';
      break;
    case 'f':
      scratch += '\f';
      break;
    case 'n':
      scratch += '\n';
      break;
    case 'r':
      scratch += '\r';
      break;
    case 't':
      scratch += '\t';
      break;
    case 'u':
      break;
    default:
      return std::unexpected(fail_here("invalid escape"));
  }
  ++p_;
  if (c != 'u') return {};
  auto hex4 = [this](std::uint32_t& out) -> JsonStatus {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a string"});
      const int v = json_hex_value(*p_);
      if (v < 0) return std::unexpected(fail_here("invalid escape"));
      out = (out << 4) | static_cast<std::uint32_t>(v);
      ++p_;
    }
    return {};
  };
  std::uint32_t cp = 0;
  DORVANT_JSON_TRY(hex4(cp));
  // A low surrogate is valid only as the second half of a pair, so one found first is refused.
  if (cp >= 0xdc00 && cp <= 0xdfff) return std::unexpected(JsonError{"invalid unicode code point"});
  if (cp >= 0xd800 && cp <= 0xdbff) {
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
      return std::unexpected(JsonError{"unexpected end of hex escape"});
    }
    p_ += 2;
    std::uint32_t low = 0;
    DORVANT_JSON_TRY(hex4(low));
    if (low < 0xdc00 || low > 0xdfff) return std::unexpected(JsonError{"lone leading surrogate in hex escape"});
    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
  }
  append_utf8(scratch, static_cast<char32_t>(cp));
  return {};
}

// Without escapes the result is a view straight into the input text, with no copy. With escapes it
// points into `scratch` and is overwritten by the next escaped string using the same buffer.
JsonResult<std::string_view> JsonTextReader::parse_string(std::string& scratch) {
  skip_ws();
  if (p_ == end_ || *p_ != '"') return std::unexpected(fail_here("expected value"));
  ++p_;
  const char* run = p_;
  bool escaped = false;
  for (;;) {
    p_ += json_plain_run(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
    if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a string"});
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      if (!escaped) return std::string_view(run, static_cast<std::size_t>(p_ - 1 - run));
      scratch.append(run, p_ - 1);
      return std::string_view(scratch);
    }
    if (c == '\\') {
      if (!escaped) scratch.clear();
      escaped = true;
      // `run` marks the first byte not yet copied. For ab\ncd the scratch receives ab here, then
      // the line feed from parse_escape(), and cd at the closing quote.
      scratch.append(run, p_);
      ++p_;
      DORVANT_JSON_TRY(parse_escape(scratch));
      run = p_;
      continue;
    }
    if (c < 0x20) return std::unexpected(fail_here("control character (\\u0000-\\u001F) found while parsing a string"));
    // Only bytes from 0x80 up get here. A length of zero is treated as invalid UTF-8; otherwise
    // the whole sequence is passed and stays part of the current run.
    const std::size_t len =
        utf8_multibyte_length(reinterpret_cast<const unsigned char*>(p_), reinterpret_cast<const unsigned char*>(end_));
    if (len == 0) return std::unexpected(fail_here("invalid unicode code point"));
    p_ += len;
  }
}

JsonResult<std::string_view> JsonTextReader::read_string() { return parse_string(scratch_); }

// The limit is tested before the level is opened, so depth_ runs from 1 to kJsonMaxDepth inside
// containers and stays a valid index into first_. This also bounds the recursion in skip() and
// capture_value().
JsonStatus JsonTextReader::enter() {
  if (depth_ >= kJsonMaxDepth) return std::unexpected(fail_here("recursion limit exceeded"));
  ++p_;
  ++depth_;
  first_[depth_] = true;
  return {};
}

JsonStatus JsonTextReader::begin_array() {
  skip_ws();
  if (p_ == end_ || *p_ != '[') return std::unexpected(fail_here("expected value"));
  return enter();
}

JsonStatus JsonTextReader::begin_object() {
  skip_ws();
  if (p_ == end_ || *p_ != '{') return std::unexpected(fail_here("expected value"));
  return enter();
}

// Closing the array drops depth_, which brings back the outer container's own first_ flag. If the
// text ends right after a comma, this still returns true and the element's reading reports the
// end.
JsonResult<bool> JsonTextReader::next_element() {
  skip_ws();
  if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a list"});
  if (*p_ == ']') {
    ++p_;
    --depth_;
    return false;
  }
  if (first_[depth_]) {
    first_[depth_] = false;
    return true;
  }
  if (*p_ != ',') return std::unexpected(fail_here("expected `,` or `]`"));
  ++p_;
  skip_ws();
  if (p_ < end_ && *p_ == ']') return std::unexpected(fail_here("trailing comma"));
  return true;
}

// The count is not needed here, because the text itself shows whether the array closes. With a
// third element in [1,2,3] the comma is passed and the error lands on the 3.
JsonStatus JsonTextReader::end_fixed_array(std::size_t) {
  skip_ws();
  if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a list"});
  if (*p_ == ']') {
    ++p_;
    --depth_;
    return {};
  }
  if (*p_ == ',') {
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == ']') return std::unexpected(fail_here("trailing comma"));
  }
  return std::unexpected(fail_here("trailing characters"));
}

JsonResult<bool> JsonTextReader::next_key(std::string_view& key) {
  skip_ws();
  if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing an object"});
  if (*p_ == '}') {
    ++p_;
    --depth_;
    return false;
  }
  if (first_[depth_]) {
    first_[depth_] = false;
  } else {
    if (*p_ != ',') return std::unexpected(fail_here("expected `,` or `}`"));
    ++p_;
    skip_ws();
    if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing a value"});
    if (*p_ == '}') return std::unexpected(fail_here("trailing comma"));
  }
  if (*p_ != '"') return std::unexpected(fail_here("key must be a string"));
  // Keys have their own buffer so that reading a string value does not overwrite an escaped key. A
  // nested object's keys do share it.
  auto k = parse_string(key_scratch_);
  if (!k) return std::unexpected(std::move(k.error()));
  key = *k;
  skip_ws();
  if (p_ == end_) return std::unexpected(JsonError{"EOF while parsing an object"});
  if (*p_ != ':') return std::unexpected(fail_here("expected `:`"));
  ++p_;
  return true;
}

// Goes through the same reading methods as a real read, so a skipped value meets the same syntax,
// UTF-8 and depth checks.
JsonStatus JsonTextReader::skip() {
  auto token = peek();
  if (!token) return std::unexpected(std::move(token.error()));
  switch (*token) {
    case JsonToken::Null:
      return read_null();
    case JsonToken::Bool: {
      auto b = read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      return {};
    }
    case JsonToken::Number: {
      auto n = read_number();
      if (!n) return std::unexpected(std::move(n.error()));
      return {};
    }
    case JsonToken::String: {
      auto s = read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      return {};
    }
    case JsonToken::Array: {
      DORVANT_JSON_TRY(begin_array());
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        DORVANT_JSON_TRY(skip());
      }
    }
    case JsonToken::Object: {
      DORVANT_JSON_TRY(begin_object());
      std::string_view key;
      for (;;) {
        auto more = next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        DORVANT_JSON_TRY(skip());
      }
    }
  }
  return {};
}

JsonResult<Json> JsonTextReader::capture() { return capture_value(); }

JsonResult<Json> JsonTextReader::capture_value() {
  auto token = peek();
  if (!token) return std::unexpected(std::move(token.error()));
  switch (*token) {
    case JsonToken::Null: {
      DORVANT_JSON_TRY(read_null());
      return Json();
    }
    case JsonToken::Bool: {
      auto b = read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      return Json(*b);
    }
    case JsonToken::Number: {
      auto n = read_number();
      if (!n) return std::unexpected(std::move(n.error()));
      return Json(*n);
    }
    case JsonToken::String: {
      auto s = read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      return Json(*s);
    }
    case JsonToken::Array: {
      DORVANT_JSON_TRY(begin_array());
      JsonArray items;
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return Json(std::move(items));
        auto item = capture_value();
        if (!item) return item;
        items.push_back(std::move(*item));
      }
    }
    case JsonToken::Object: {
      DORVANT_JSON_TRY(begin_object());
      JsonObject members;
      std::string_view key;
      for (;;) {
        auto more = next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return Json(std::move(members));
        // The key must be copied before its value is captured, because a nested object may reuse
        // the key buffer. Members are appended in text order, with repeated keys appended again.
        std::string owned(key);
        auto value = capture_value();
        if (!value) return value;
        members.push_back(JsonMember{std::move(owned), std::move(*value)});
      }
    }
  }
  return Json();
}

// Call it only after the top value has been read; it turns leftovers such as the second number in
// "1 2" into an error.
JsonStatus JsonTextReader::finish() {
  skip_ws();
  if (p_ != end_) return std::unexpected(fail_here("trailing characters"));
  return {};
}

JsonResult<Json> parse_json(std::string_view text) {
  JsonTextReader reader(text);
  auto value = reader.capture();
  if (!value) return std::unexpected(reader.with_position(std::move(value.error())));
  if (auto end = reader.finish(); !end) return std::unexpected(reader.with_position(std::move(end.error())));
  return value;
}

}  // namespace dorvant::types
