#pragma once
// User names as login compares them: white space (as Unicode defines it) trimmed from both
// ends, and a case-folded form for the second, case-insensitive look-up.

#include <string>
#include <string_view>

namespace dorvant::usecases {

// `name` without leading and trailing Unicode white space. Text that is not UTF-8 is only
// trimmed of ASCII white space.
std::string_view trim_login_name(std::string_view name);

// `name` lower-cased code point by code point by the Unicode case mapping; bytes that are
// not UTF-8 are kept as they are.
std::string fold_login_name(std::string_view name);

}  // namespace dorvant::usecases
