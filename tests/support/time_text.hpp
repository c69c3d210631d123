#pragma once
// A time written as RFC 3339 text in a test: the text is the test's own and always parses.

#include <string_view>

#include "shared/types/time.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::testing {

inline types::UtcTime utc_of(std::string_view rfc3339) { return *types::parse_rfc3339(rfc3339); }

}  // namespace dorvant::testing
