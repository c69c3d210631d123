// Feeds arbitrary bytes to the JSON text reader, then writes back what it read; the written text
// must read again to the same value. The same bytes are also read as a record of every field
// kind, in text mode and, when they parse, in value mode.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/json.hpp"
#include "shared/types/record.hpp"
#include "shared/types/record_enum.hpp"

namespace fuzz {

enum class Kind { Cash, Card, Bonus };
DORVANT_ENUM(Kind, Cash, Card, Bonus)

struct Inner {
  std::string id;
  std::optional<std::int8_t> small;
};
DORVANT_RECORD(Inner, id, small)

struct Everything {
  std::string text;
  std::optional<std::int32_t> i32;
  std::uint64_t u64 = 0;
  double f64 = 0;
  bool flag = false;
  dorvant::types::Decimal amount;
  std::optional<dorvant::types::UtcTime> at;
  std::optional<dorvant::types::CalendarDate> day;
  std::vector<Kind> kinds;
  std::optional<std::vector<Inner>> inner;
  dorvant::types::Json any;
};
DORVANT_RECORD_FIELDS(Everything, DORVANT_FIELD(text), DORVANT_FIELD(i32), DORVANT_FIELD(u64).with_default(),
                      DORVANT_FIELD(f64).with_default(), DORVANT_FIELD(flag).with_default(),
                      DORVANT_FIELD(amount).with_default(), DORVANT_FIELD(at), DORVANT_FIELD(day),
                      DORVANT_FIELD(kinds).with_default(), DORVANT_FIELD(inner), DORVANT_FIELD(any).with_default())

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvant::types;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = read_json_text<fuzz::Everything>(text)) {
    const std::string written = write_json(*record);
    if (!read_json_text<fuzz::Everything>(written)) std::abort();
    (void)debug_text(*record);
    (void)to_json_value(*record);
  }
  auto value = parse_json(text);
  if (!value) return 0;
  (void)read_json_value<fuzz::Everything>(*value);
  const std::string written = to_json_text(*value);
  auto again = parse_json(written);
  if (!again || to_json_text(*again) != written) std::abort();
  auto copy = read_json_value<Json>(*value);
  if (!copy || !(*copy == *value)) std::abort();
  return 0;
}
