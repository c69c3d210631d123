#pragma once
// Text forms of a double: the shortest digits that read back as the same double, laid out in
// the JSON form (plain from 1e-5 up to below 1e16) or in the diagnostic form (plain from 1e-4).

#include <string>

namespace dorvant::types {

// JSON form: 1500.0, 0.0, -2.0, 12.5, 0.001234, 1e16, 1.2345e20, 1.5e-7; NaN and the
// infinities as null.
void append_json_double(std::string& out, double value);
std::string json_double_text(double value);

// Diagnostic form: as the JSON form but plain from 1e-4, and NaN, inf, -inf.
void append_debug_double(std::string& out, double value);

// Plain positional text of the shortest digits, never an exponent ("1e21" gives a 1 and
// twenty-one zeros, 0.1 gives "0.1", 1.5 gives "1.5", 3.0 gives "3"); for finite values only.
std::string plain_double_text(double value);

}  // namespace dorvant::types
