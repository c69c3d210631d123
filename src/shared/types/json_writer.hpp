#pragma once
// The compact JSON writer: no white space; strings with \" \\ \b \f \n \r \t escaped, every
// other character below 0x20 as \u00xx (lower-case hex), everything else as raw UTF-8; doubles
// in the JSON double form (NaN and infinities as null). Records write their members in declared
// order; a Json value writes object members in ascending byte order of their keys.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/types/json.hpp"

namespace dorvant::types {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void integer(std::int64_t v);
  void integer(std::uint64_t v);
  void number(double v);
  void string(std::string_view s);
  void number(const JsonNumber& n);
  // A Json value, members sorted at every level.
  void value(const Json& v);
  // Text that is already JSON, written as it is.
  void raw(std::string_view json) { out_ += json; }

  void begin_object() { out_ += '{'; }
  // Writes the separator when needed, the key and the colon; the member's value follows.
  void key(std::string_view k);
  void end_object() { out_ += '}'; }
  void begin_array() { out_ += '['; }
  // Writes the separator before an element when needed.
  void element() {
    if (out_.back() != '[') out_ += ',';
  }
  void end_array() { out_ += ']'; }

  std::string& out() { return out_; }

 private:
  std::string& out_;
};

// Appends `s` as a JSON string (quotes included).
void append_json_string(std::string& out, std::string_view s);

}  // namespace dorvant::types
