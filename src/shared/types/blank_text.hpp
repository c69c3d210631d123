#pragma once
// Codes that count as set only when they hold something: a bar code or an article of nothing
// but white space (spaces, tabs, line breaks) is no code, as an empty one is.
//
//   product.article = types::code_or_empty(input.article);   // " " → ""

#include <algorithm>
#include <string>
#include <string_view>

namespace dorvant::types {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// True when the text holds no character other than white space (the empty text too).
inline bool is_blank(std::string_view text) { return text.find_first_not_of(kWhiteSpace) == std::string_view::npos; }

// The text, or the empty text when it is blank.
inline std::string code_or_empty(std::string text) { return is_blank(text) ? std::string() : std::move(text); }

}  // namespace dorvant::types
