/*
 * Pins Decimal, a sign with a 96-bit coefficient and a scale of 0 to 28 places: parsing, text,
 * comparison, hashing, arithmetic, rounding and conversion to scaled integers and double. Most
 * tests build their values from text with dec and compare the result as text, because equality
 * ignores the scale. The checked_ functions return an error where the operators throw
 * DecimalOverflow. Nearly each table sits at some limit, so a change in scale or tie handling
 * tends to break rows in several tests.
 */
#include "shared/types/decimal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace dorvant::types {
namespace {

constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1

// On a text that does not parse, the test is marked as failed and goes on with zero.
Decimal dec(std::string_view text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << "does not parse: " << text;
  return d.value_or(Decimal{});
}

// The strings are only viewed, so whatever they point to must outlive the case.
struct TextCase {
  std::string_view input;
  std::string_view expected;  // empty: refused
};

// An empty expected text asks for a refusal with invalid_text, which covers numbers that are too
// large as well as malformed ones.
void expect_parse(const TextCase& c) {
  SCOPED_TRACE(std::string("input: ") + std::string(c.input));
  const auto d = Decimal::parse(c.input);
  if (c.expected.empty()) {
    // On failure this prints what the text was wrongly parsed to.
    ASSERT_FALSE(d.has_value()) << d->to_string();
    EXPECT_EQ(d.error(), DecimalError::invalid_text);
  } else {
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->to_string(), c.expected);
  }
}

TEST(DecimalParse, PlainNotationKeepsScale) {
  // Trailing zeros and a minus on zero survive, leading zeros and a plus do not. Underscores are
  // skipped once a digit has been read, also next to the point: 1__0.0_5_ is 10.05.
  const TextCase cases[] = {
      {"12.5", "12.5"},
      {"12.50", "12.50"},
      {"1.50", "1.50"},
      {"1.500", "1.500"},
      {"0.00", "0.00"},
      {"0.05", "0.05"},
      {"12", "12"},
      {"5", "5"},
      {"+7.25", "7.25"},
      {"-7.25", "-7.25"},
      {"-0", "-0"},
      {"-0.00", "-0.00"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-.5", "-0.5"},
      {"007.10", "7.10"},
      {"1_000", "1000"},
      {"1__0.0_5_", "10.05"},
      {kMax, kMax},
      {"-79228162514264337593543950335", "-79228162514264337593543950335"},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
  };
  for (const auto& c : cases) expect_parse(c);
}

TEST(DecimalParse, RefusesWhatIsNoDecimal) {
  // An underscore before the first digit is refused, also after a sign or a point. With an
  // exponent nothing is rounded to fit: 1.5e-28 needs 29 places and is refused. 0.1e29 equals
  // 10^28, which would fit, and is refused all the same, while 1e28 is accepted. 8e28 lies above
  // the largest coefficient, about 7.92e28.
  const TextCase cases[] = {
      {"", ""},
      {"abc", ""},
      {" 12.5", ""},
      {"12.5 ", ""},
      {"+", ""},
      {"-", ""},
      {".", ""},
      {"-.", ""},
      {"1.2.3", ""},
      {"_1", ""},
      {"-_1", ""},
      {"._5", ""},
      {"+-1", ""},
      {"1,5", ""},
      {"0x10", ""},
      {"1e", ""},
      {"e5", ""},
      {"1e5.0", ""},
      {"1e+", ""},
      {"1ee5", ""},
      {"79228162514264337593543950336", ""},  // 2^96
      {"100000000000000000000000000000.5", ""},
      {"1e-29", ""},
      {"1e29", ""},
      {"0.1e29", ""},
      {"8e28", ""},
      {"1.5e-28", ""},
      {"inf", ""},
      {"NaN", ""},
      {"١٢", ""},
  };
  for (const auto& c : cases) expect_parse(c);
}

TEST(DecimalParse, ExtraPlacesRoundByTheFirstDroppedDigit) {
  // In 7.92281625142643375935439503355 the first 28 places already give the largest coefficient,
  // and the dropped 5 pushes it to 2^96. With 27 places the first dropped digit is again a 5, so
  // the last digit goes from 3 to 4. For kMax followed by .5 there is no place left to give up, so
  // it is refused.
  const TextCase cases[] = {
      // 29 places: the 29th digit rounds, 0..4 down, 5..9 away from zero.
      {"0.12345678901234567890123456784", "0.1234567890123456789012345678"},
      {"0.12345678901234567890123456785", "0.1234567890123456789012345679"},
      {"-0.12345678901234567890123456785", "-0.1234567890123456789012345679"},
      // Only the first dropped digit counts, and nothing after it is looked at.
      {"0.123456789012345678901234567849999", "0.1234567890123456789012345678"},
      {"0.12345678901234567890123456785x!", "0.1234567890123456789012345679"},
      // Fewer places fit when the integer part is long.
      {"7922816251426433759354395033.44", "7922816251426433759354395033.4"},
      {"7922816251426433759354395033.45", "7922816251426433759354395033.5"},
      {"79228162514264337593543950334.5", "79228162514264337593543950335"},
      // A carry that reaches 2^96 gives up one more place.
      {"7.92281625142643375935439503355", "7.922816251426433759354395034"},
      {"0.99999999999999999999999999995", "1.0000000000000000000000000000"},
      {"79228162514264337593543950335.5", ""},
  };
  for (const auto& c : cases) expect_parse(c);
}

TEST(DecimalParse, ScientificNotation) {
  // The exponent is taken off the scale: 12.50e-2 has scale 2 + 2 = 4 and reads 0.1250. When the
  // scale would fall below zero the coefficient grows instead, as 1.5e3 has scale 1 - 3 = -2 and
  // becomes 15 * 100 = 1500.
  const TextCase cases[] = {
      {"1e3", "1000"},
      {"1.5e3", "1500"},
      {"1.25e1", "12.5"},
      {"1.25E+1", "12.5"},
      {"-2.5E+2", "-250"},
      {"1.5e-3", "0.0015"},
      {"12.50e-2", "0.1250"},
      {"1e0", "1"},
      {"1e-0", "1"},
      {"1e28", "10000000000000000000000000000"},
      {"1e-28", "0.0000000000000000000000000001"},
      {".5e1", "5"},
      {"1_0e1", "100"},
      {"7.9228162514264337593543950335e28", kMax},
  };
  for (const auto& c : cases) expect_parse(c);
  EXPECT_EQ(dec("1.25e1"), dec("12.5"));
}

// Some of these texts are temporaries that the TextCase only views. They live until the call
// returns, which is why the cases are passed one by one and not kept in a table.
TEST(DecimalParse, LongTextsAreRoundedOrRefusedQuickly) {
  const auto start = std::chrono::steady_clock::now();
  const std::string ones(1000, '1');
  const std::string zeros(1000, '0');
  const std::string underscores = "1" + std::string(1000, '_');
  expect_parse({ones, ""});
  expect_parse({"-" + ones, ""});
  expect_parse({zeros, "0"});
  expect_parse({zeros + "1.5", "1.5"});
  expect_parse({"0." + ones, "0.1111111111111111111111111111"});
  expect_parse({"0." + zeros, "0.0000000000000000000000000000"});
  expect_parse({underscores, "1"});
  expect_parse({"1e" + ones, ""});
  expect_parse({"1e-" + ones, ""});
  // Leading zeros of the exponent carry no weight, so this is 1e-5.
  expect_parse({"1e-" + zeros + "5", "0.00001"});
  // The value would be about 0.11, but the 1000-digit mantissa is refused although the exponent
  // would bring it back into range.
  expect_parse({ones + "e-1000", ""});
  // The limit is wide enough for a slow machine, and a steady clock keeps changes of the wall time
  // out of the measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DecimalParse, FromJsonDoubleUsesShortestPositionalText) {
  struct Case {
    double value;
    std::string_view expected;
  };
  // Unlike decimal_from_f64, this keeps the 17 digits of 0.30000000000000004. Small values follow
  // the parsing rule for extra places: 5e-29 has a 5 in place 29 and rounds up, while 1e-30 has a
  // 0 there and becomes a zero with 28 places.
  const Case cases[] = {
      {12.5, "12.5"},
      {0.1, "0.1"},
      {1.50, "1.5"},
      {1500.0, "1500"},
      {-0.25, "-0.25"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e-30, "0.0000000000000000000000000000"},
      {5e-29, "0.0000000000000000000000000001"},
      {7.9e28, "79000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto d = Decimal::from_json_double(c.value);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->to_string(), c.expected);
  }
  // The error differs from that of a refused text: a double out of range is not_representable, not
  // invalid_text.
  EXPECT_EQ(Decimal::from_json_double(1e29).error(), DecimalError::not_representable);
  EXPECT_EQ(Decimal::from_json_double(0x1p96).error(), DecimalError::not_representable);
  EXPECT_FALSE(Decimal::from_json_double(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(Decimal::from_json_double(std::numeric_limits<double>::quiet_NaN()).has_value());
  // The smallest positive double is accepted, not refused for being too small.
  EXPECT_TRUE(Decimal::from_json_double(5e-324).has_value());
}

TEST(DecimalText, IntegersAndPartsAreExact) {
  EXPECT_EQ(Decimal(0).to_string(), "0");
  EXPECT_EQ(Decimal(-5).to_string(), "-5");
  // The magnitude 2^63 does not fit an int64, so negating the value in its own type would
  // overflow.
  EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal(std::numeric_limits<std::uint64_t>::max()).to_string(), "18446744073709551615");
  EXPECT_EQ(Decimal::from_parts(5, 2)->to_string(), "0.05");
  EXPECT_EQ(Decimal::from_parts(1500, 3)->to_string(), "1.500");
  EXPECT_EQ(Decimal::from_parts(Decimal::coefficient_limit - 1, 28)->to_string(), "7.9228162514264337593543950335");
  // The coefficient limit itself is excluded; one less, as above, is the largest that fits.
  EXPECT_FALSE(Decimal::from_parts(Decimal::coefficient_limit, 0).has_value());
  EXPECT_FALSE(Decimal::from_parts(1, 29).has_value());
  std::string out = "x=";
  // Text is added to the end and what the string already holds stays.
  dec("-12.50").append_to(out);
  EXPECT_EQ(out, "x=-12.50");
}

TEST(DecimalCompare, EqualityIgnoresScaleAndZeroSign) {
  // Two equal values may still print differently, so a check on the number of places has to
  // compare text.
  EXPECT_EQ(dec("10.0"), dec("10.00"));
  EXPECT_EQ(dec("10"), dec("10.000"));
  EXPECT_EQ(dec("18517.5"), dec("18517.50000"));
  EXPECT_EQ(dec("-0"), dec("0.00"));
  EXPECT_NE(dec("10.01"), dec("10.1"));
  EXPECT_NE(dec("-1"), dec("1"));
  EXPECT_EQ(dec(kMax), dec("79228162514264337593543950335.0"));
  EXPECT_NE(dec("7.9228162514264337593543950335"), dec("7.9228162514264337593543950334"));

  // Strictly rising values, with neighbours that differ in the last place or in scale. Comparing
  // the last two at a common scale takes kMax * 10, which no longer fits 96 bits.
  const std::vector<std::string_view> ascending = {"-79228162514264337593543950335",
                                                   "-1.5",
                                                   "-1.49",
                                                   "-0.0000000000000000000000000001",
                                                   "0",
                                                   "0.0000000000000000000000000001",
                                                   "0.001",
                                                   "0.01",
                                                   "1",
                                                   "1.0000000000000000000000000001",
                                                   "7922816251426433759354395033.5",
                                                   kMax};
  // Each pair is tried both ways round and with itself, so a "less than" that also holds for equal
  // or swapped values fails.
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      SCOPED_TRACE(std::string(ascending[i]) + " vs " + std::string(ascending[j]));
      EXPECT_EQ(dec(ascending[i]) < dec(ascending[j]), i < j);
      EXPECT_EQ(dec(ascending[i]) == dec(ascending[j]), i == j);
    }
}

TEST(DecimalCompare, HashFollowsEquality) {
  // Values that compare equal must hash equal, or an unordered container could hold the same
  // number twice. The hash therefore may not depend on the scale or on the sign of a zero.
  const std::hash<Decimal> h;
  EXPECT_EQ(h(dec("10.0")), h(dec("10.00")));
  EXPECT_EQ(h(dec("10")), h(dec("10.000")));
  EXPECT_EQ(h(dec("-0.0")), h(dec("0")));
  std::unordered_set<Decimal> set = {dec("1.50"), dec("1.5"), dec("2"), dec("-2"), dec("2.000")};
  // Five texts but three values: 1.50 and 1.5 are one, 2 and 2.000 are one, and -2 stands alone.
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(dec("1.500000")));
}

// One operation, with the result as text so that its scale is checked along with its value.
struct ArithCase {
  std::string_view a;
  char op;
  std::string_view b;
  std::string_view expected;
};

TEST(DecimalArithmetic, ResultScales) {
  // For 187.500 / 100 the search starts at scale 3 - 0 = 3, where 1.875 is already exact. For 6 /
  // 2.0 it starts at 0, not -1, and gives 3. 1500.00 / 112 never ends and stops at 27 places,
  // because with 28 the coefficient would be about 1.34e29 and exceed 96 bits. In products past 28
  // places, 3 * 0.5 = 1.5 units goes to 2 and 1 * 0.5 goes to 0, the even neighbour each time.
  const ArithCase cases[] = {
      // add / sub: the larger scale
      {"1.50", '+', "2.000", "3.500"},
      {"1.50", '-', "2.000", "-0.500"},
      {"-1.5", '+', "1.5", "0.0"},
      {"-1.5", '-', "-1.5", "0.0"},
      {"0.1", '+', "0.2", "0.3"},
      {"125.00", '+', "1.88", "126.88"},
      {"-3", '+', "1.25", "-1.75"},
      {"1", '-', "0.0000000000000000000000000001", "0.9999999999999999999999999999"},
      // mul: the sum of the scales
      {"10", '*', "12.50", "125.00"},
      {"1.5", '*', "2.00", "3.000"},
      {"12.345", '*', "1500.00", "18517.50000"},
      {"-2", '*', "0.5", "-1.0"},
      {"-2", '*', "-0.5", "1.0"},
      {"0", '*', "-0.5", "0.0"},
      // mul beyond 28 places: ties to even
      {"0.0000000000000000000000000001", '*', "0.1", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000001", '*', "0.5", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000003", '*', "0.5", "0.0000000000000000000000000002"},
      {"1.0000000000000000000000000001", '*', "1.0000000000000000000000000001", "1.0000000000000000000000000002"},
      // div: smallest exact scale from max(0, s1 - s2), else 96 bits of places
      {"10", '/', "4", "2.5"},
      {"6", '/', "2.0", "3"},
      {"1.00", '/', "1", "1.00"},
      {"187.500", '/', "100", "1.875"},
      {"1500.00", '/', "112", "13.392857142857142857142857143"},
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"10", '/', "3", "3.3333333333333333333333333333"},
      {"100", '/', "3", "33.333333333333333333333333333"},
      {"-1", '/', "8", "-0.125"},
      {"1", '/', "-0.0000000000000000000000000001", "-10000000000000000000000000000"},
      {"0.0000000000000000000000000001", '/', "3", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000002", '/', "3", "0.0000000000000000000000000001"},
      {"0", '/', "-3.5", "0"},
      {kMax, '/', "1", kMax},
      {kMax, '/', "10", "7922816251426433759354395033.5"},
      {"7.9228162514264337593543950335", '/', "0.5", "15.845632502852867518708790067"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + std::string(c.b));
    const Decimal a = dec(c.a), b = dec(c.b);
    std::expected<Decimal, DecimalError> r;
    switch (c.op) {
      case '+':
        r = a.checked_add(b);
        break;
      case '-':
        r = a.checked_sub(b);
        break;
      case '*':
        r = a.checked_mul(b);
        break;
      // Division is the only operation left, so any other symbol in a row would be run as a
      // division.
      default:
        r = a.checked_div(b);
        break;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->to_string(), c.expected);
    // Arithmetic gives a zero without a sign, even for 0 * -0.5, though parsing keeps the minus of
    // "-0".
    EXPECT_FALSE(r->is_zero() && r->is_negative());
  }
}

TEST(DecimalArithmetic, OrderLinePricingExample) {
  // Whole numbers convert to Decimal implicitly, so count has scale 0 and the product keeps the
  // two places of the price.
  const Decimal count = 10, price = dec("12.50");
  const Decimal amount = count * price;
  EXPECT_EQ(amount.to_string(), "125.00");
  // 1500.00 / 112 is 13.3928..., rounded to 13.39. Multiplying before dividing leaves a single
  // inexact step ahead of the rounding.
  const Decimal inclusive = (amount * 12 / (Decimal(100) + 12)).round(2, RoundingMode::HalfEven);
  // 187.500 / 100 is exactly 1.875, a tie that goes to the even 1.88.
  const Decimal exclusive = (amount * dec("1.5") / 100).round(2, RoundingMode::HalfEven);
  EXPECT_EQ(inclusive.to_string(), "13.39");
  EXPECT_EQ(exclusive.to_string(), "1.88");
  EXPECT_EQ((inclusive + exclusive).to_string(), "15.27");
  EXPECT_EQ((amount + exclusive).to_string(), "126.88");
  // 1.865 is a tie as well, but here the even neighbour is the lower one, 1.86.
  EXPECT_EQ((dec("186.50") * 1 / 100).round(2, RoundingMode::HalfEven).to_string(), "1.86");
  // Two inclusive taxes of 10 and 5 on 115.00, taken against the same divisor.
  const Decimal gross = dec("115.00");
  // 1150.00 / 115 is exact, and the two places of the gross amount carry through to the result.
  EXPECT_EQ((gross * 10 / 115).round(2, RoundingMode::HalfEven).to_string(), "10.00");
  EXPECT_EQ((gross * 5 / 115).round(2, RoundingMode::HalfEven).to_string(), "5.00");
}

TEST(DecimalArithmetic, OverflowIsAnErrorNeverAWrap) {
  const Decimal max = dec(kMax);
  const Decimal min = -max;
  EXPECT_EQ(max.checked_add(1).error(), DecimalError::overflow);
  EXPECT_EQ(min.checked_sub(1).error(), DecimalError::overflow);
  EXPECT_EQ(max.checked_mul(2).error(), DecimalError::overflow);
  EXPECT_EQ(max.checked_mul(max).error(), DecimalError::overflow);
  EXPECT_EQ(max.checked_div(dec("0.5")).error(), DecimalError::overflow);
  // The exact sum is a tie between kMax, which is odd, and 2^96. Ties go to even, so it rounds up
  // and out of range.
  EXPECT_EQ(max.checked_add(dec("0.5")).error(), DecimalError::overflow);
  EXPECT_EQ(Decimal(1).checked_div(0).error(), DecimalError::division_by_zero);
  EXPECT_EQ(Decimal(0).checked_div(dec("0.00")).error(), DecimalError::division_by_zero);
  // Near the edge the exact result is rounded, not refused.
  EXPECT_EQ(max.checked_add(dec("0.4"))->to_string(), kMax);
  EXPECT_EQ(max.checked_sub(max)->to_string(), "0");
  // Half of 2^96 - 1 ends in 167.5. Keeping the place would take a 30-digit coefficient, so the
  // tie is rounded to the even 168.
  EXPECT_EQ(max.checked_mul(dec("0.5"))->to_string(), "39614081257132168796771975168");
  // The sum needs 36 digits. With 10^28 as the integer part no place fits at all, so the small
  // addend vanishes.
  EXPECT_EQ(dec("10000000000000000000000000000").checked_add(dec("0.0000001"))->to_string(),
            "10000000000000000000000000000");

  EXPECT_THROW((void)(max + 1), DecimalOverflow);
  EXPECT_THROW((void)(max * max), DecimalOverflow);
  // Division by zero throws the same type as an overflow; error() tells the two apart in general.
  EXPECT_THROW((void)(Decimal(1) / Decimal(0)), DecimalOverflow);
  // A plain try block, because the caught exception has to be looked at and not just its type.
  try {
    Decimal x = max;
    x += max;
    FAIL() << "no exception";
  } catch (const DecimalOverflow& e) {
    EXPECT_EQ(e.error(), DecimalError::overflow);
    EXPECT_STREQ(e.what(), "decimal overflow");
  }
}

struct RoundCase {
  std::string_view value;
  unsigned places;
  RoundingMode mode;
  std::string_view expected;
};

TEST(DecimalRound, EachMode) {
  using enum RoundingMode;
  // A value with fewer places than asked for is not padded: 2.5 stays 2.5. -2.345 is a tie and
  // goes to -2.34, while -2.3451 lies beyond the tie and goes to -2.35. Floor moves down, so
  // -1.231 gives -1.24, but -1.2300 loses only zeros and stays at -1.23. Truncate moves toward
  // zero on both sides. A result of zero loses its minus, as -0.004 gives 0.00.
  const RoundCase cases[] = {
      {"1.875", 2, HalfEven, "1.88"},
      {"1.865", 2, HalfEven, "1.86"},
      {"2.125", 2, HalfEven, "2.12"},
      {"1.500", 2, HalfEven, "1.50"},
      {"2.5", 2, HalfEven, "2.5"},
      {"5", 2, HalfEven, "5"},
      {"13.392857142857142857142857143", 2, HalfEven, "13.39"},
      {"-2.345", 2, HalfEven, "-2.34"},
      {"-2.3451", 2, HalfEven, "-2.35"},
      {"0.5", 0, HalfEven, "0"},
      {"1.5", 0, HalfEven, "2"},
      {"2.345", 2, HalfAwayFromZero, "2.35"},
      {"-2.345", 2, HalfAwayFromZero, "-2.35"},
      {"2.3449", 2, HalfAwayFromZero, "2.34"},
      {"10.005", 2, HalfAwayFromZero, "10.01"},
      {"-0.004", 2, HalfAwayFromZero, "0.00"},
      {"2.9995", 3, HalfAwayFromZero, "3.000"},
      {"1.239", 2, Floor, "1.23"},
      {"-1.231", 2, Floor, "-1.24"},
      {"-1.2300", 2, Floor, "-1.23"},
      {"-0.001", 0, Floor, "-1"},
      {"1.239", 2, Truncate, "1.23"},
      {"-1.239", 2, Truncate, "-1.23"},
      {"-0.009", 2, Truncate, "0.00"},
      {"7.9228162514264337593543950335", 0, HalfEven, "8"},
      {"0.0000000000000000000000000005", 27, HalfEven, "0.000000000000000000000000000"},
      {"0.0000000000000000000000000015", 27, HalfEven, "0.000000000000000000000000002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places));
    EXPECT_EQ(dec(c.value).round(c.places, c.mode).to_string(), c.expected);
  }
}

TEST(DecimalRound, ScaledIntegers) {
  using enum RoundingMode;
  // Price and preset units: × 100, ties to even.
  EXPECT_EQ(dec("20.005").to_scaled_u64(2, HalfEven), 2000u);
  // 2001.5 goes up to the even 2002, while the 2000.5 above goes down to the even 2000.
  EXPECT_EQ(dec("20.015").to_scaled_u64(2, HalfEven), 2002u);
  EXPECT_EQ(dec("12500").to_scaled_u64(2, HalfEven), 1'250'000u);
  // The result is 2^32 - 1, the largest value of a 32-bit unsigned field.
  EXPECT_EQ(dec("42949672.95").to_scaled_u64(2, HalfEven), 4'294'967'295u);
  // Full-tank cap: × 100 rounded toward negative infinity.
  EXPECT_EQ(dec("45.5").to_scaled_u64(2, Floor), 4550u);
  EXPECT_EQ(dec("45.559").to_scaled_u64(2, Floor), 4555u);
  // -0.1 floors to -1, which an unsigned result cannot hold. With HalfEven, below, it rounds to 0
  // first and then fits, so the range is checked after rounding.
  EXPECT_EQ(dec("-0.001").to_scaled_u64(2, Floor), std::nullopt);
  EXPECT_EQ(dec("-0.001").to_scaled_i64(2, Floor), -1);
  EXPECT_EQ(dec("-0.001").to_scaled_u64(2, HalfEven), 0u);
  EXPECT_EQ(dec("-20.005").to_scaled_i64(2, HalfEven), -2000);
  EXPECT_EQ(dec("184467440737095516.15").to_scaled_u64(2, Floor), std::numeric_limits<std::uint64_t>::max());
  // One unit above the largest 64-bit value gives no result instead of wrapping round to 0.
  EXPECT_EQ(dec("184467440737095516.16").to_scaled_u64(2, Floor), std::nullopt);
  EXPECT_EQ(dec("-92233720368547758.08").to_scaled_i64(2, Floor), std::numeric_limits<std::int64_t>::min());
  // The signed range is uneven: -2^63 fits, as the line above shows, but +2^63 does not.
  EXPECT_EQ(dec("92233720368547758.08").to_scaled_i64(2, Floor), std::nullopt);
  EXPECT_EQ(dec(kMax).to_scaled_u64(30, Floor), std::nullopt);
  // Zero stays zero under any power of ten, so it is not refused even though 10^40 is beyond 96
  // bits.
  EXPECT_EQ(Decimal(0).to_scaled_u64(40, Floor), 0u);
  // Back from units: c / 100 with two places, trailing zeros removed.
  EXPECT_EQ(Decimal::from_parts(4550, 2)->normalized().to_string(), "45.5");
  // 60.00 loses both places but not the zero of the integer part.
  EXPECT_EQ(Decimal::from_parts(6000, 2)->normalized().to_string(), "60");
}

TEST(DecimalToDouble, NearestDouble) {
  struct Case {
    std::string_view text;
    double expected;
  };
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one below. The
  // slightest fraction on top moves it past the tie and up to the next double. The conversion
  // therefore has to take in all digits; rounding the integer part first would lose that fraction.
  const Case cases[] = {
      {"12.50", 12.5},
      {"1500", 1500.0},
      {"0.1", 0.1},
      {"-0.25", -0.25},
      {"0.3", 0.3},
      {"123456789012345678.9", 123456789012345678.9},
      {"0.0000000000000000000000000001", 1e-28},
      {kMax, 7.922816251426434e28},
      {"9007199254740993", 9007199254740992.0},  // tie between two doubles: to even
      {"9007199254740993.00000000001", 9007199254740994.0},
      {"1.7976931348623157", 1.7976931348623157},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dec(c.text).to_f64(), c.expected);
  }
  // The Decimal keeps the minus of its zero, but the double is a plain 0.0.
  EXPECT_FALSE(std::signbit(dec("-0.00").to_f64()));
}

}  // namespace
}  // namespace dorvant::types
