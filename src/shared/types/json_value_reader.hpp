#pragma once
// Reads an already parsed Json through the pull interface: object members in ascending byte
// order of their keys, a repeated key once with its last value, errors without a position.

#include <cstddef>
#include <vector>

#include "shared/types/json_reader.hpp"

namespace dorvant::types {

class JsonValueReader final : public JsonReader {
 public:
  explicit JsonValueReader(const Json& value) : cur_(&value) {}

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
  bool from_text() const override { return false; }
  JsonError syntax_error(std::string_view what) override;

 private:
  struct Frame {
    const Json* container = nullptr;
    std::vector<const JsonMember*> members;  // objects: sorted, one per key
    std::size_t next = 0;
  };
  const Json* take();
  Frame& push(const Json* container);

  const Json* cur_;            // the value to be read next; null when none is pending
  std::vector<Frame> frames_;  // reused by depth, never shrunk
  std::size_t depth_ = 0;
};

}  // namespace dorvant::types
