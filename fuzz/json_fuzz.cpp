// Feeds arbitrary bytes to the JSON text reader, then writes back what it read; the written text
// must read again to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/types/json.hpp"
#include "shared/types/json_kinds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = dorvant::types::parse_json(text);
  if (!value) return 0;
  const std::string written = dorvant::types::to_json_text(*value);
  auto again = dorvant::types::parse_json(written);
  if (!again || dorvant::types::to_json_text(*again) != written) std::abort();
  // The value reader over the parsed value agrees with the text reader.
  auto copy = dorvant::types::read_json_value<dorvant::types::Json>(*value);
  if (!copy || !(*copy == *value)) std::abort();
  return 0;
}
