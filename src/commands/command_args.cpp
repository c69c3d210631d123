#include "commands/command_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace dorvant::commands {

namespace {

bool document_key(std::string_view key) {
  return std::find(std::begin(kDocumentArgumentKeys), std::end(kDocumentArgumentKeys), key) !=
         std::end(kDocumentArgumentKeys);
}

std::optional<std::string> longer_than(std::size_t size, std::size_t bound) {
  if (size <= bound) return std::nullopt;
  return fmt::format("text of {} bytes is longer than {}", size, bound);
}

// Depth-first over the value; `bound` is the bound of a text right here.
std::optional<std::string> over_long(const types::Json& value, std::size_t bound) {
  if (const auto* text = value.as_string()) return longer_than(text->size(), bound);
  if (const auto* list = value.as_array()) {
    for (const auto& element : *list) {
      if (auto too_long = over_long(element, kMaxArgumentTextBytes)) return too_long;
    }
  } else if (const auto* members = value.as_object()) {
    for (const auto& member : *members) {
      if (auto too_long = longer_than(member.key.size(), kMaxArgumentTextBytes)) return too_long;
      const auto member_bound = document_key(member.key) ? kMaxArgumentDocumentBytes : kMaxArgumentTextBytes;
      if (auto too_long = over_long(member.value, member_bound)) return too_long;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> over_long_argument_text(const types::Json& value, std::string_view key) {
  return over_long(value, document_key(key) ? kMaxArgumentDocumentBytes : kMaxArgumentTextBytes);
}

}  // namespace dorvant::commands
