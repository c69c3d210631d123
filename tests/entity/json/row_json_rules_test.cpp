// The reading rules of table rows, case by case: column kinds and their error texts, the order in
// which failures are reported, defaults, arrays that end early, and the partial form.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "entity/json/row_codec.hpp"
#include "row_samples.hpp"

namespace dorvant::entity::json {
namespace {

using types::Json;
using Edits = std::vector<std::pair<std::string, Json>>;
using Drops = std::vector<std::string>;

Json parsed_rule_row(const char* text) { return *types::parse_json(text); }

// The golden object with members replaced or added, and members removed.
Json edited(const char* golden, const Edits& set, const Drops& drop = {}) {
  Json v = parsed_rule_row(golden);
  auto* members = v.as_object();
  for (const auto& key : drop) std::erase_if(*members, [&](const types::JsonMember& m) { return m.key == key; });
  for (const auto& [key, value] : set) v.set(key, value);
  return v;
}

// What reading gives: the written member `column` of the row read, or the error text.
using Outcome = std::function<std::string(const Json&, const std::string& column)>;

template <class E>
std::string outcome(const Json& v, const std::string& column) {
  auto row = row_from_value<E>(v);
  if (!row) return "error: " + row.error().message;
  const Json written = row_value<E>(*row);
  const Json* member = written.find(column);
  return member ? types::to_json_text(*member) : "(no member)";
}

struct Case {
  const char* what;
  Outcome read;
  Json input;
  std::string column;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input, c.column), c.expected) << c.what;
}

const auto marks = outcome<marks::Entity>;
const char* const kMarks = testing::k_marks_json;

TEST(RowJsonRules, TextAndIntegerKinds) {
  run({
      {"extra member is skipped", marks, edited(kMarks, {{"colour", Json::array({1, 2})}}), "name", "\"Coca-Cola\""},
      {"name null", marks, edited(kMarks, {{"name", Json()}}), "name", "error: invalid type: null, expected a string"},
      {"name a number", marks, edited(kMarks, {{"name", Json(5)}}), "name",
       "error: invalid type: integer `5`, expected a string"},
      {"version 1.0", marks, edited(kMarks, {{"version", Json(1.0)}}), "version",
       "error: invalid type: floating point `1.0`, expected i64"},
      {"version 1.5", marks, edited(kMarks, {{"version", Json(1.5)}}), "version",
       "error: invalid type: floating point `1.5`, expected i64"},
      {"version 2^63", marks, edited(kMarks, {{"version", Json(9223372036854775808ULL)}}), "version",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {"version -2^63", marks, edited(kMarks, {{"version", Json(INT64_MIN)}}), "version", "-9223372036854775808"},
      {"version as text", marks, edited(kMarks, {{"version", Json("1")}}), "version",
       "error: invalid type: string \"1\", expected i64"},
      {"deleted_at missing", marks, edited(kMarks, {}, {"deleted_at"}), "deleted_at", "null"},
      {"deleted_at false", marks, edited(kMarks, {{"deleted_at", Json(false)}}), "deleted_at",
       "error: invalid type: boolean `false`, expected a string"},
      {"first missing in declared order", marks, edited(kMarks, {}, {"version", "name"}), "id",
       "error: missing field `name`"},
      {"the member sorting first fails first", marks, edited(kMarks, {{"name", Json(5)}, {"version", Json("x")}}), "id",
       "error: invalid type: integer `5`, expected a string"},
      {"a bad value wins over a missing id", marks, edited(kMarks, {{"version", Json(1.5)}}, {"id"}), "id",
       "error: invalid type: floating point `1.5`, expected i64"},
      {"names match whole and by case", marks, edited(kMarks, {{"Name", Json("x")}, {" name", Json("y")}}, {"name"}),
       "id", "error: missing field `name`"},
      {"i32 at its top", outcome<dispensers::Entity>, edited(testing::k_dispensers_json, {{"base_address", Json(-1)}}),
       "base_address", "-1"},
      {"i32 above its range", outcome<dispensers::Entity>,
       edited(testing::k_dispensers_json, {{"base_address", Json(2147483648LL)}}), "base_address",
       "error: invalid value: integer `2147483648`, expected i32"},
      {"i32 written with a fraction", outcome<dispensers::Entity>,
       edited(testing::k_dispensers_json, {{"base_address", Json(1.0)}}), "base_address",
       "error: invalid type: floating point `1.0`, expected i32"},
      {"optional text refuses a number", outcome<dispensers::Entity>,
       edited(testing::k_dispensers_json, {{"max_single_volume", Json(100)}}), "max_single_volume",
       "error: invalid type: integer `100`, expected a string"},
      {"unit_price is text", outcome<fueling_order::Entity>,
       edited(testing::k_fueling_order_json, {{"unit_price", Json(55.5)}}), "unit_price",
       "error: invalid type: floating point `55.5`, expected a string"},
      {"soc 80.0", outcome<fueling_order::Entity>, edited(testing::k_fueling_order_json, {{"soc_percent", Json(80.0)}}),
       "soc_percent", "error: invalid type: floating point `80.0`, expected i32"},
      {"transaction id above i32", outcome<fueling_order::Entity>,
       edited(testing::k_fueling_order_json, {{"csms_transaction_id", Json(2147483648LL)}}), "csms_transaction_id",
       "error: invalid value: integer `2147483648`, expected i32"},
      {"an integer double", outcome<fueling_order::Entity>,
       edited(testing::k_fueling_order_json, {{"energy_kwh", Json(12)}}), "energy_kwh", "12.0"},
      {"a double as text", outcome<fueling_order::Entity>,
       edited(testing::k_fueling_order_json, {{"energy_kwh", Json("12")}}), "energy_kwh",
       "error: invalid type: string \"12\", expected f64"},
      {"amount sorts before id", outcome<fueling_order::Entity>,
       edited(testing::k_fueling_order_json, {{"amount", Json()}, {"id", Json(1)}}), "id",
       "error: invalid type: null, expected a Decimal type representing a fixed-point number"},
      {"boolean refuses 1", outcome<taxes::Entity>, edited(testing::k_taxes_json, {{"is_inclusive", Json(1)}}),
       "is_inclusive", "error: invalid type: integer `1`, expected a boolean"},
      {"an order item ignores device_id", outcome<order_items::Entity>,
       edited(testing::k_order_items_json, {{"device_id", Json(7)}}), "id", "\"oi-1\""},
      {"a limit value given as an integer", outcome<limits::Entity>,
       edited(testing::k_limits_json, {{"limit_value", Json(100)}}), "limit_value", "100.0"},
      {"shift data is a string, not a document", outcome<shifts::Entity>,
       edited(testing::k_shifts_json, {{"data_open", Json::object()}}), "data_open",
       "error: invalid type: map, expected a string"},
  });
}

TEST(RowJsonRules, SignedByteAddressOfTanks) {
  const auto tanks = outcome<tanks::Entity>;
  const char* golden = testing::k_tanks_json;
  run({
      {"127", tanks, edited(golden, {{"address", Json(127)}}), "address", "127"},
      {"-128", tanks, edited(golden, {{"address", Json(-128)}}), "address", "-128"},
      {"128", tanks, edited(golden, {{"address", Json(128)}}), "address",
       "error: invalid value: integer `128`, expected i8"},
      {"-129", tanks, edited(golden, {{"address", Json(-129)}}), "address",
       "error: invalid value: integer `-129`, expected i8"},
      {"1.5", tanks, edited(golden, {{"address", Json(1.5)}}), "address",
       "error: invalid type: floating point `1.5`, expected i8"},
      {"null", tanks, edited(golden, {{"address", Json()}}), "address", "null"},
      {"server port 70000", tanks, edited(golden, {{"server_port", Json(70000)}}), "server_port", "70000"},
  });
}

TEST(RowJsonRules, DecimalKind) {
  const auto items = outcome<order_items::Entity>;
  const char* golden = testing::k_order_items_json;
  const std::string refused = "expected a Decimal type representing a fixed-point number";
  run({
      {"number 12.5", items, edited(golden, {{"count", Json(12.5)}}), "count", "\"12.5\""},
      {"text 12.5", items, edited(golden, {{"count", Json("12.5")}}), "count", "\"12.5\""},
      {"text 1.25e1", items, edited(golden, {{"count", Json("1.25e1")}}), "count", "\"12.5\""},
      {"number 0.1", items, edited(golden, {{"count", Json(0.1)}}), "count", "\"0.1\""},
      {"text 1.50 keeps scale 2", items, edited(golden, {{"count", Json("1.50")}}), "count", "\"1.50\""},
      {"number 1.50 has scale 1", items, edited(golden, {{"count", Json(1.50)}}), "count", "\"1.5\""},
      {"integer", items, edited(golden, {{"count", Json(150)}}), "count", "\"150\""},
      {"text 1_000", items, edited(golden, {{"count", Json("1_000")}}), "count", "\"1000\""},
      {"text 1e3", items, edited(golden, {{"count", Json("1e3")}}), "count", "\"1000\""},
      {"leading blank", items, edited(golden, {{"count", Json(" 1")}}), "count",
       "error: invalid value: string \" 1\", " + refused},
      {"abc", items, edited(golden, {{"count", Json("abc")}}), "count",
       "error: invalid value: string \"abc\", " + refused},
      {"null", items, edited(golden, {{"count", Json()}}), "count", "error: invalid type: null, " + refused},
      {"true", items, edited(golden, {{"count", Json(true)}}), "count",
       "error: invalid type: boolean `true`, " + refused},
  });
}

TEST(RowJsonRules, DateTimeKind) {
  const auto taxes = outcome<taxes::Entity>;
  const char* golden = testing::k_taxes_json;
  run({
      {"Z", taxes, edited(golden, {{"d_begin", Json("2024-03-05T10:15:00Z")}}), "d_begin", "\"2024-03-05T10:15:00Z\""},
      {"blank separator", taxes, edited(golden, {{"d_begin", Json("2024-03-05 10:15:00Z")}}), "d_begin",
       "\"2024-03-05T10:15:00Z\""},
      {"lower case", taxes, edited(golden, {{"d_begin", Json("2024-03-05t10:15:00.250z")}}), "d_begin",
       "\"2024-03-05T10:15:00.250Z\""},
      {"offset applied", taxes, edited(golden, {{"d_begin", Json("2024-03-05T13:15:00+03:00")}}), "d_begin",
       "\"2024-03-05T10:15:00Z\""},
      {"no offset", taxes, edited(golden, {{"d_begin", Json("2024-03-05T10:15:00")}}), "d_begin",
       "error: premature end of input"},
      {"underscore", taxes, edited(golden, {{"d_begin", Json("2024-03-05_10:15:00Z")}}), "d_begin",
       "error: input contains invalid characters"},
      {"a number", taxes, edited(golden, {{"d_begin", Json(5)}}), "d_begin",
       "error: invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {"created_at is plain text", taxes, edited(golden, {{"created_at", Json("yesterday")}}), "created_at",
       "\"yesterday\""},
  });
}

TEST(RowJsonRules, DefaultsAndTheOrderOfMissingFields) {
  const auto cards = outcome<cards::Entity>;
  const auto limits = outcome<limits::Entity>;
  const auto contracts = outcome<contracts::Entity>;
  const auto products = outcome<contract_products::Entity>;
  const auto discounts = outcome<discounts::Entity>;
  const char* kCards = testing::k_cards_json;
  const char* kLimits = testing::k_limits_json;
  const char* kContracts = testing::k_contracts_json;
  const char* kProducts = testing::k_contract_products_json;
  const char* kDiscounts = testing::k_discounts_json;
  run({
      {"card balance defaults to 0", cards, edited(kCards, {}, {"balance", "reserved"}), "balance", "\"0\""},
      {"card balance null", cards, edited(kCards, {{"balance", Json()}}), "balance",
       "error: invalid type: null, expected a Decimal type representing a fixed-point number"},
      {"card: name before d_begin", cards, edited(kCards, {}, {"name", "d_begin"}), "id",
       "error: missing field `name`"},
      {"card: balance has a default", cards, edited(kCards, {}, {"balance", "d_end"}), "id",
       "error: missing field `d_end`"},
      {"period type defaults to Total", limits, edited(kLimits, {}, {"period_type"}), "period_type", "\"Total\""},
      {"period type null", limits, edited(kLimits, {{"period_type", Json()}}), "period_type",
       "error: invalid type: null, expected a string"},
      {"limit_type before include_holidays", limits, edited(kLimits, {}, {"limit_type", "include_holidays"}), "id",
       "error: missing field `limit_type`"},
      {"period_type has a default", limits, edited(kLimits, {}, {"period_type", "include_holidays"}), "id",
       "error: missing field `include_holidays`"},
      {"limit comment required", limits, edited(kLimits, {}, {"comment"}), "id", "error: missing field `comment`"},
      {"contract status defaults to Draft", contracts, edited(kContracts, {}, {"status"}), "status", "\"Draft\""},
      {"contract reserved defaults to 0", contracts, edited(kContracts, {}, {"limit_reserved"}), "limit_reserved",
       "\"0\""},
      {"contract status null", contracts, edited(kContracts, {{"status", Json()}}), "status",
       "error: invalid type: null, expected a string"},
      {"contract money as a number", contracts, edited(kContracts, {{"limit_amount", Json(5)}}), "limit_amount",
       "error: invalid type: integer `5`, expected a string"},
      {"contract: id before version", contracts, edited(kContracts, {}, {"id", "version"}), "id",
       "error: missing field `id`"},
      {"contract: d_begin sorts before version", contracts,
       edited(kContracts, {{"version", Json("1")}, {"d_begin", Json(1)}}), "id",
       "error: invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
      {"quota reserved defaults to 0", products, edited(kProducts, {}, {"reserved"}), "reserved", "\"0\""},
      {"quota limit type defaults to empty", products, edited(kProducts, {}, {"limit_type"}), "limit_type", "\"\""},
      {"quota limit type null", products, edited(kProducts, {{"limit_type", Json()}}), "limit_type",
       "error: invalid type: null, expected a string"},
      {"quota: article before count", products, edited(kProducts, {}, {"article", "count"}), "id",
       "error: missing field `article`"},
      {"discount flag defaults to false", discounts, edited(kDiscounts, {}, {"only_above_bound"}), "only_above_bound",
       "false"},
      {"discount flag null", discounts, edited(kDiscounts, {{"only_above_bound", Json()}}), "only_above_bound",
       "error: invalid type: null, expected a boolean"},
      {"discount order_types as a list", discounts, edited(kDiscounts, {{"order_types", Json::array({"Sale"})}}),
       "order_types", "error: invalid type: sequence, expected a string"},
      {"fuelling: order_item_id before nozzle_id", outcome<fueling_order::Entity>,
       edited(testing::k_fueling_order_json, {}, {"nozzle_id", "order_item_id"}), "id",
       "error: missing field `order_item_id`"},
  });
}

// The golden object's values in column order, cut to `n` elements, with element `i` replaced.
template <class E>
Json cut(const char* golden, std::size_t n, std::optional<std::pair<std::size_t, Json>> replace = std::nullopt) {
  const Json object = parsed_rule_row(golden);
  Json out = Json::array();
  for (std::size_t i = 0; i < n; ++i) out.push_back(*object.find(E::info.columns[i].name));
  if (replace) (*out.as_array())[replace->first] = replace->second;
  return out;
}

TEST(RowJsonRules, ArraysEndingEarlySkipDefaultedMembers) {
  run({
      {"cards of 4", outcome<cards::Entity>, cut<cards::Entity>(testing::k_cards_json, 4), "id",
       "error: invalid length 7, expected struct Model with 16 elements"},
      {"cards of 2", outcome<cards::Entity>, cut<cards::Entity>(testing::k_cards_json, 2), "id",
       "error: invalid length 3, expected struct Model with 16 elements"},
      {"cards with null balance", outcome<cards::Entity>,
       cut<cards::Entity>(testing::k_cards_json, 16, std::pair{5, Json()}), "id",
       "error: invalid type: null, expected a Decimal type representing a fixed-point number"},
      {"quotas of 5", outcome<contract_products::Entity>,
       cut<contract_products::Entity>(testing::k_contract_products_json, 5), "id",
       "error: invalid length 7, expected struct Model with 13 elements"},
      {"quotas of 6", outcome<contract_products::Entity>,
       cut<contract_products::Entity>(testing::k_contract_products_json, 6), "id",
       "error: invalid length 7, expected struct Model with 13 elements"},
      {"limits of 2", outcome<limits::Entity>, cut<limits::Entity>(testing::k_limits_json, 2), "id",
       "error: invalid length 3, expected struct Model with 17 elements"},
      {"limits of 4", outcome<limits::Entity>, cut<limits::Entity>(testing::k_limits_json, 4), "id",
       "error: invalid length 5, expected struct Model with 17 elements"},
      {"limits with null period type", outcome<limits::Entity>,
       cut<limits::Entity>(testing::k_limits_json, 17, std::pair{4, Json()}), "id",
       "error: invalid type: null, expected a string"},
      {"contracts of 7", outcome<contracts::Entity>, cut<contracts::Entity>(testing::k_contracts_json, 7), "id",
       "error: invalid length 14, expected struct Model with 18 elements"},
      {"contracts of 12", outcome<contracts::Entity>, cut<contracts::Entity>(testing::k_contracts_json, 12), "id",
       "error: invalid length 14, expected struct Model with 18 elements"},
      {"discounts of 10", outcome<discounts::Entity>, cut<discounts::Entity>(testing::k_discounts_json, 10), "id",
       "error: invalid length 11, expected struct Model with 16 elements"},
      {"dispensers of 13", outcome<dispensers::Entity>, cut<dispensers::Entity>(testing::k_dispensers_json, 13), "id",
       "error: invalid length 13, expected struct Model with 14 elements"},
      {"products ending at version", outcome<products::Entity>, cut<products::Entity>(testing::k_products_json, 14),
       "id", "error: invalid length 14, expected struct Model with 16 elements"},
      {"a bad element before the end wins", outcome<orders::Entity>,
       cut<orders::Entity>(testing::k_orders_json, 5, std::pair{2, Json("2026-03-01T08:15:00")}), "id",
       "error: premature end of input"},
      {"too long with a bad element reports the element", outcome<groups::Entity>,
       [] {
         Json a = cut<groups::Entity>(testing::k_groups_json, 10, std::pair{2, Json(5)});
         a.push_back(Json(1));
         return a;
       }(),
       "id", "error: invalid type: integer `5`, expected a string"},
  });
}

TEST(RowJsonRules, PartialFormSetsOnlyTheMembersGiven) {
  using C = units::Column;
  auto without = unit_from_json(edited(testing::k_units_json, {{"extra", Json(1)}}, {"deleted_at"}));
  ASSERT_TRUE(without) << without.error().text;
  EXPECT_EQ(without->state(C::deleted_at), SlotState::NotSet);
  EXPECT_EQ(without->state(C::name), SlotState::Set);
  EXPECT_EQ(without->state(C::last_synced_at), SlotState::Set);

  auto with_null = unit_from_json(edited(testing::k_units_json, {{"last_synced_at", Json()}}));
  ASSERT_TRUE(with_null);
  EXPECT_EQ(with_null->get(C::last_synced_at),
            (Tracked{SlotState::Set, database::Value(std::optional<std::string>())}));

  // A member the reader fills with a default when absent still ends up not set.
  auto contract = contract_from_json(edited(testing::k_contracts_json, {}, {"status", "limit_amount"}));
  ASSERT_TRUE(contract);
  EXPECT_EQ(contract->state(contracts::Column::status), SlotState::NotSet);
  EXPECT_EQ(contract->state(contracts::Column::limit_amount), SlotState::NotSet);
  EXPECT_EQ(contract->state(contracts::Column::client_id), SlotState::Set);

  auto bad = unit_from_json(edited(testing::k_units_json, {{"name", Json()}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Json Error: invalid type: null, expected a string");
  auto renamed = unit_from_json(edited(testing::k_units_json, {{"Name", Json("x")}}, {"name"}));
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().text, "Json Error: missing field `name`");
}

TEST(RowJsonRules, WrittenForms) {
  auto row = testing::sample_limits();
  row.limit_value = std::nan("");
  EXPECT_EQ(types::to_json_text(*limit_model_to_json(row)->find("limit_value")), "null");
  EXPECT_NE(row_text<limits::Entity>(row).find("\"limit_value\":null"), std::string::npos);

  const std::vector<std::pair<const char*, const char*>> decimals = {{"12.50", "\"12.50\""}, {"7", "\"7\""},
                                                                     {"0.00", "\"0.00\""},   {"0.005", "\"0.005\""},
                                                                     {"-1.5", "\"-1.5\""},   {"1000000", "\"1000000\""},
                                                                     {"1.500", "\"1.500\""}, {"0.05", "\"0.05\""}};
  for (const auto& [value, written] : decimals) {
    auto item = testing::sample_order_items();
    item.count = testing::dec(value);
    EXPECT_EQ(types::to_json_text(*order_item_model_to_json(item)->find("count")), written);
  }
  const std::vector<std::pair<const char*, const char*>> times = {
      {"2026-03-01T08:15:00Z", "\"2026-03-01T08:15:00Z\""},
      {"2026-03-01T08:15:00.25Z", "\"2026-03-01T08:15:00.250Z\""},
      {"2026-03-01T08:15:00.000001Z", "\"2026-03-01T08:15:00.000001Z\""},
      {"2026-03-01T08:15:00.000000001Z", "\"2026-03-01T08:15:00.000000001Z\""},
      {"0999-01-05T00:00:00Z", "\"0999-01-05T00:00:00Z\""}};
  for (const auto& [value, written] : times) {
    auto order = testing::sample_orders();
    order.d_created = testing::at(value);
    EXPECT_EQ(types::to_json_text(*order_model_to_json(order)->find("d_created")), written);
  }
  // Member order of a shift as text.
  const std::string shift = row_text<shifts::Entity>(testing::sample_shifts());
  std::vector<std::string> keys;
  const Json shift_value = parsed_rule_row(shift.c_str());
  for (const auto& m : *shift_value.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"created_at", "d_close", "d_open", "data_close", "data_open", "deleted_at",
                                      "device_id", "id", "updated_at", "user_close_id", "user_open_id", "version"}));
}

}  // namespace
}  // namespace dorvant::entity::json
