#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvant::migration {

// Rewrites a stored list of integration document types: former codes take
// their current names, repeats after the first go, and the list is written
// as compact JSON. nullopt when the text is not a JSON array of strings.
std::optional<std::string> rewrite_doc_types(std::string_view stored);

}  // namespace dorvant::migration
