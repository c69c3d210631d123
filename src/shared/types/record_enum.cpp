#include "shared/types/record_enum.hpp"

namespace dorvant::types::detail {
namespace {

std::size_t member_count(const Json& object, bool from_text) {
  const auto& members = *object.as_object();
  return from_text ? members.size() : sorted_members(members).size();
}

JsonError single_key_error() { return invalid_value("map", "map with a single key"); }

}  // namespace

JsonStatus read_variant(JsonReader& r, const std::string_view* json_names, std::size_t count, std::size_t& index) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  auto find = [&](std::string_view name) -> JsonStatus {
    for (std::size_t i = 0; i < count; ++i) {
      if (json_names[i] == name) {
        index = i;
        return {};
      }
    }
    return std::unexpected(unknown_variant_list(name, json_names, count));
  };
  if (*token == JsonToken::String) {
    auto s = r.read_string();
    if (!s) return std::unexpected(std::move(s.error()));
    return find(*s);
  }
  if (*token != JsonToken::Object) {
    if (r.from_text()) return std::unexpected(r.syntax_error("expected value"));
    return std::unexpected(wrong_kind(r, *token, "string or map"));
  }
  auto object = r.capture();
  if (!object) return std::unexpected(std::move(object.error()));
  if (member_count(*object, r.from_text()) != 1) return std::unexpected(single_key_error());
  const JsonMember& member = object->as_object()->back();
  DORVANT_JSON_TRY(find(member.key));
  if (!member.value.is_null()) {
    JsonValueReader inner(member.value);
    return std::unexpected(wrong_kind(inner, "unit"));
  }
  return {};
}

}  // namespace dorvant::types::detail
