/*
 * Pins the conversions between double and Decimal, and from money text to double. decimal_from_f64
 * cuts a double down to the digits it can vouch for, while decimal_to_f64, money_to_f64 and
 * quantity_to_f64 round the exact decimal before making a double. Where doubles are expected, the
 * sign bit is checked too, since -0.0 and 0.0 compare equal.
 */
#include "shared/types/decimal_convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace dorvant::types {
namespace {

// A text that does not parse marks the test as failed and gives zero, so the caller runs on. An
// ASSERT could not be used here, because it needs a function that returns void.
Decimal decimal_of(std::string_view text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << "does not parse: " << text;
  return d.value_or(Decimal{});
}

TEST(DecimalFromF64, KeepsOnlyThePrecisionOfADouble) {
  struct Case {
    double value;
    std::string_view expected;
  };
  // 0.30000000000000004 comes out as 0.3, as its 17th digit is noise. Below 28 places values
  // round: 8.5e-29 goes up to the smallest step and 1e-30 becomes 0. The value 0x1p96 - 0x1p43 is
  // the largest double under 2^96 and converts exactly.
  const Case cases[] = {
      {0.1, "0.1"},
      {12.5, "12.5"},
      {12.50, "12.5"},
      {2.5, "2.5"},
      {0.0, "0"},
      {12.345, "12.345"},
      {12.0, "12"},
      {0.3, "0.3"},
      {0.30000000000000004, "0.3"},
      {1.0 / 3.0, "0.3333333333333333"},
      // 16 digits that reach 2^52 lose one more place.
      {2.0 / 3.0, "0.666666666666667"},
      {0.9876543210987654, "0.987654321098765"},
      // One place at a time: ...4335 -> ...434 here, where one rounding would give ...433.
      {556.4543226524335, "556.454322652434"},
      {3000000000000000.5, "3000000000000001"},
      {-7.25, "-7.25"},
      {1e-5, "0.00001"},
      {1e-7, "0.0000001"},
      {8.5e-29, "0.0000000000000000000000000001"},
      {1e-30, "0"},
      {5e-324, "0"},
      {1e20, "100000000000000000000"},
      {0x1p96 - 0x1p43, "79228162514264328797450928128"},
      {-0.0, "-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto d = decimal_from_f64(c.value);
    ASSERT_TRUE(d.has_value());
    // Text is compared because Decimal equality ignores scale and the sign of zero, and would let
    // 12.50 pass for 12.5.
    EXPECT_EQ(d->to_string(), c.expected);
  }
}

TEST(DecimalFromF64, RefusesWhatHasNoDecimalForm) {
  // 2^96 is one above the largest coefficient, so it is the first power of two that is refused, on
  // either side of zero.
  const double refused[] = {std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            0x1p96,
                            -0x1p96,
                            1e300,
                            std::numeric_limits<double>::max()};
  for (const double v : refused) {
    SCOPED_TRACE(v);
    const auto d = decimal_from_f64(v);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), DecimalError::not_representable);
  }
}

TEST(DecimalToF64, RoundsHalfAwayFromZeroOnTheExactValue) {
  struct Case {
    std::string_view text;
    std::uint32_t places;
    double expected;
  };
  // 10.005 is an exact tie as a decimal and goes to 10.01, though the nearest double need not sit
  // on the tie. Rounding after the conversion could therefore give another result. Asking for 30
  // places, more than a Decimal holds, leaves 12.50 as it is.
  const Case cases[] = {
      {"10.005", 2, 10.01},    {"-10.005", 2, -10.01}, {"10.0049", 2, 10.0}, {"3", 2, 3.0},       {"0.1", 2, 0.1},
      {"-0.004", 2, 0.0},      {"2.345", 2, 2.35},     {"-2.345", 2, -2.35}, {"2.3449", 2, 2.34}, {"1.2345", 3, 1.235},
      {"1.2344999", 3, 1.234}, {"0.74255", 4, 0.7426}, {"1.005", 2, 1.01},   {"12.50", 30, 12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.places));
    const double got = decimal_to_f64(decimal_of(c.text), c.places);
    EXPECT_EQ(got, c.expected);
    // A negative amount that rounds to zero, like -0.004, must give plain 0.0, or it would print
    // with a minus sign.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
  }
  EXPECT_EQ(money_to_f64(decimal_of("10.005")), 10.01);
  EXPECT_FALSE(std::signbit(money_to_f64(decimal_of("-0.004"))));
  EXPECT_FALSE(std::signbit(money_to_f64(decimal_of("-0"))));
}

TEST(DecimalToF64, QuantityKeepsThreePlaces) {
  struct Case {
    std::string_view text;
    double expected;
  };
  // Ties move away from zero on both sides, so 12.3455 and -12.3455 differ only in sign. 12.34549
  // stays at 12.345, because rounding in two steps, by way of 12.3455, is not allowed.
  const Case cases[] = {
      {"12.3456", 12.346}, {"12.3455", 12.346}, {"-12.3455", -12.346}, {"12.34549", 12.345}, {"2.9995", 3.0},
      {"-0.0004", 0.0},    {"7", 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const double got = quantity_to_f64(decimal_of(c.text));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
  }
}

TEST(MoneyTextToF64, TrimsUnicodeSpaceAndRoundsExactly) {
  struct Case {
    std::string_view text;
    std::optional<double> expected;
  };
  // The literals are split after \xA0 and \x8B because a hex escape takes in as many hex digits as
  // follow, and the 5 would become part of it.
  const Case cases[] = {
      {"1.005", 1.01},
      {" 12.345 ", 12.35},
      {"\t\n12.345\r\n", 12.35},
      {"\xC2\xA0"
       "5\xE3\x80\x80",
       5.0},                                      // no-break space, ideographic space
      {"\xE2\x80\x83-7.125\xE2\x80\xAF", -7.13},  // em space, narrow no-break space
      {"-0.004", 0.0},
      {"150", 150.0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1e3", std::nullopt},  // plain notation only
      {"1 000", std::nullopt},
      {"\xE2\x80\x8B"
       "5",
       std::nullopt},  // zero-width space is no white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = money_text_to_f64(c.text);
    // An assert, so that the expected value is read below only when both sides hold one.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
    }
  }
}

TEST(FixedTextHalfEven, NearestDecimalOfTheExactDouble) {
  struct Case {
    double value;
    unsigned places;
    std::string_view expected;
  };
  // 0.125 and 0.375 are exact in binary and thus true ties, which go to the even digit: 0.12 and
  // 0.38. 2.675 is stored slightly below its written value, so it is no tie and gives 2.67. The
  // minus sign of a negative or negative-zero input is kept here, unlike in decimal_to_f64.
  const Case cases[] = {
      {0.125, 2, "0.12"},     {0.375, 2, "0.38"},   {0.0625, 3, "0.062"},
      {2.0, 3, "2.000"},      {150.0, 2, "150.00"}, {0.5, 3, "0.500"},
      {0.0, 2, "0.00"},       {-0.0, 2, "-0.00"},   {-0.001, 2, "-0.00"},
      {-12.345, 2, "-12.35"},  // 12.345 is a little above as a double
      {1.005, 2, "1.00"},     {2.675, 2, "2.67"},   {1e21, 2, "1000000000000000000000.00"},
      {25.0, 2, "25.00"},     {100.0, 2, "100.00"}, {50.0, 2, "50.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(fixed_text_half_even(c.value, c.places), c.expected);
  }
}

}  // namespace
}  // namespace dorvant::types
