#pragma once
// Reads JSON straight from the bytes of a text: members in text order, repeated keys seen as
// they come, nesting at most 128 levels, strings checked to be UTF-8. Every failure that leaves
// the reader through read_json_text() or parse_json() ends with " at line L column C" (line from
// 1, column = bytes since the last line feed, where reading stopped).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "shared/types/json_reader.hpp"

namespace dorvant::types {

inline constexpr std::size_t kJsonMaxDepth = 128;

// The length of the run of bytes at the start of `text` that a JSON string holds as they are:
// ASCII, neither a quote nor a backslash nor a control character. Eight bytes are looked at a
// time.
std::size_t json_plain_run(std::string_view text);

class JsonTextReader final : public JsonReader {
 public:
  explicit JsonTextReader(std::string_view text);

  JsonResult<JsonToken> peek() override;
  JsonStatus read_null() override;
  JsonResult<bool> read_bool() override;
  JsonResult<JsonNumber> read_number() override;
  JsonResult<std::string_view> read_string() override;
  JsonStatus begin_array() override;
  JsonResult<bool> next_element() override;
  JsonStatus end_fixed_array(std::size_t taken) override;
  JsonStatus begin_object() override;
  JsonResult<bool> next_key(std::string_view& key) override;
  JsonStatus skip() override;
  JsonResult<Json> capture() override;
  bool from_text() const override { return true; }
  JsonError syntax_error(std::string_view what) override;

  // After the top value: only blanks, tabs, line feeds and carriage returns may follow.
  JsonStatus finish();
  // Appends " at line L column C" for the position where reading stopped.
  JsonError with_position(JsonError error) const;

 private:
  void skip_ws();
  JsonError fail_here(std::string_view what);  // the byte at the cursor is the culprit
  JsonStatus literal(std::string_view word);
  JsonResult<std::string_view> parse_string(std::string& scratch);
  JsonStatus parse_escape(std::string& scratch);
  JsonStatus enter();
  JsonResult<Json> capture_value();

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::array<bool, kJsonMaxDepth + 2> first_{};
  std::string scratch_;
  std::string key_scratch_;
};

}  // namespace dorvant::types
