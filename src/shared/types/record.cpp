#include "shared/types/record.hpp"

#include <algorithm>

namespace dorvant::types::detail {

JsonError record_type_error(JsonReader& r, JsonToken found, std::string_view name) {
  std::string expected = "struct ";
  expected += name;
  return wrong_kind(r, found, expected);
}

JsonError record_length_error(std::size_t n, std::string_view name, std::size_t fields) {
  std::string expected = "struct ";
  expected.append(name).append(" with ").append(std::to_string(fields));
  expected += fields == 1 ? " element" : " elements";
  return invalid_length(n, expected);
}

void sort_members(JsonObject& members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
}

}  // namespace dorvant::types::detail
