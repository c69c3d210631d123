/*
 * Checks three text forms of a double: JSON, diagnostic and plain. They part on small values, on
 * non-finite ones and on whole numbers, and the cases sit around the points where an exponent
 * appears.
 */
#include "shared/types/json_double.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace dorvant::types {
namespace {

struct DoubleCase {
  double value;
  std::string json;
  std::string debug;
};

TEST(JsonDoubleTest, JsonAndDiagnosticForms) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The forms part at 0.00001, which JSON writes in full and the diagnostic form as 1e-5; at 1e-6
  // both use an exponent. Both also do so at 1e16, and 9999999999999998.0 is the double just below
  // it. JSON has no infinity or NaN, hence null.
  const DoubleCase cases[] = {
      {1500, "1500.0", "1500.0"},
      {0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {-2, "-2.0", "-2.0"},
      {12.5, "12.5", "12.5"},
      {-0.25, "-0.25", "-0.25"},
      {0.1, "0.1", "0.1"},
      {0.001234, "0.001234", "0.001234"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "1e-5"},
      {0.000015, "0.000015", "1.5e-5"},
      {0.000001, "1e-6", "1e-6"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {1e16, "1e16", "1e16"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
      {1.2345e20, "1.2345e20", "1.2345e20"},
      {123456789.125, "123456789.125", "123456789.125"},
      {1e300, "1e300", "1e300"},
      {5e-324, "5e-324", "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308", "1.7976931348623157e308"},
      {kInf, "null", "inf"},
      {-kInf, "null", "-inf"},
      {std::nan(""), "null", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_double_text(c.value), c.json) << c.json;
    std::string d;
    // The text is appended to d, so each row needs a fresh string.
    append_debug_double(d, c.value);
    EXPECT_EQ(d, c.debug) << c.debug;
  }
}

TEST(JsonDoubleTest, PlainTextNeverUsesAnExponent) {
  // Plain text drops the .0 of a whole number, so 3.0 is 3, unlike the two forms above.
  const std::pair<double, std::string> cases[] = {
      {1e21, "1000000000000000000000"}, {0.1, "0.1"},     {1.5, "1.5"}, {3.0, "3"},
      {1.5e-7, "0.00000015"},           {-12.5, "-12.5"}, {0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(plain_double_text(value), text);
}

}  // namespace
}  // namespace dorvant::types
