/*
 * Checks how Decimal moves between JSON and text: which strings and numbers it reads, the errors
 * for the rest, and how a record member is written as a string or, with as_number, as a JSON
 * number. Scale matters throughout, as 12.50 and 12.5 are equal in value but differ in text.
 */
#include "shared/types/json_decimal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared/types/record.hpp"

namespace dorvant::types {
namespace {

struct PriceDTO {
  Decimal value;
  Decimal shown;
  std::optional<Decimal> max;
};
DORVANT_RECORD_FIELDS(PriceDTO, DORVANT_FIELD(value), DORVANT_FIELD(shown).as_number(), DORVANT_FIELD(max))

struct DecimalTextCase {
  std::string json;
  std::string text;  // the decimal read, or the error
};

// The parse result is dereferenced unchecked, so json must be well-formed. A failed Decimal read
// comes back as its message, which lets one table hold both outcomes.
std::string read_value(std::string_view json) {
  auto d = read_json_value<Decimal>(*parse_json(json));
  return d ? d->to_string() : d.error().message;
}

TEST(JsonDecimalTest, ReadsStringsIntegersAndDoubles) {
  // A quoted value keeps its trailing zeros, but a bare 1.50 reads as 1.5. The integer
  // 18446744073709551615 keeps all its digits, and 1e21 fits where 1e30 is refused.
  const DecimalTextCase cases[] = {
      {R"("12.50")", "12.50"},
      {"12.5", "12.5"},
      {R"("12.5")", "12.5"},
      {R"("1.25e1")", "12.5"},
      {R"("1e3")", "1000"},
      {R"("1.5e2")", "150"},
      {"0.1", "0.1"},
      {"1.50", "1.5"},
      {R"("1.50")", "1.50"},
      {R"("1_000")", "1000"},
      {"150", "150"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"1e21", "1000000000000000000000"},
      {R"(" 1")", "invalid value: string \" 1\", expected a Decimal type representing a fixed-point number"},
      {R"("abc")", "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number"},
      {"1e30", "invalid value: floating point `1e30`, expected a Decimal type representing a fixed-point number"},
      {"true", "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
      {"null", "invalid type: null, expected a Decimal type representing a fixed-point number"},
      {"[]", "invalid type: sequence, expected a Decimal type representing a fixed-point number"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_value(c.json), c.text) << c.json;
}

TEST(JsonDecimalTest, StringAndNumberForms) {
  auto p = read_json_text<PriceDTO>(R"({"value":"12.50","shown":"1500","max":null})");
  ASSERT_TRUE(p) << p.error().message;
  // As a number the value takes a double's form, so 1500 becomes 1500.0 and 12.50 below becomes
  // 12.5, while the quoted members keep their scale.
  EXPECT_EQ(write_json(*p), R"({"value":"12.50","shown":1500.0,"max":null})");
  EXPECT_EQ(debug_text(*p), "PriceDTO { value: 12.50, shown: 1500, max: None }");
  p->shown = *Decimal::parse("12.50");
  p->max = *Decimal::parse("5.000");
  EXPECT_EQ(write_json(*p), R"({"value":"12.50","shown":12.5,"max":"5.000"})");
  // write_json follows the declared member order; going through a Json value sorts the keys.
  EXPECT_EQ(to_json_text(to_json_value(*p)), R"({"max":"5.000","shown":12.5,"value":"12.50"})");
  EXPECT_EQ(debug_text(*p), "PriceDTO { value: 12.50, shown: 12.50, max: Some(5.000) }");
  EXPECT_EQ(debug_text(Decimal(0)), "0");
}

}  // namespace
}  // namespace dorvant::types
