#pragma once
// A decimal written as text in a test: the text is the test's own and always parses.

#include <string_view>

#include "shared/types/decimal.hpp"

namespace dorvant::testing {

inline types::Decimal dec(std::string_view text) { return *types::Decimal::parse(text); }

}  // namespace dorvant::testing
