// Every synchronised table's row against its golden JSON text: written byte for byte, read back
// from the object and from the array form, and the failures every table shares.

#include <gtest/gtest.h>

#include "entity/json/row_codec.hpp"
#include "row_samples.hpp"

namespace dorvant::entity::json {
namespace {

using types::Json;

// Gives one table's functions uniform static names, so a single typed test body can run against
// any table. Two parameters are needed: `table` builds the names of the namespace, the sample, the
// golden text and the active-model conversion, while `row` prefixes the JSON functions.
#define DORVANT_TEST_ROW_CASE(table, row)                                                     \
  struct table##_case {                                                                       \
    using E = table::Entity;                                                                  \
    static table::Model sample() { return testing::sample_##table(); }                        \
    static constexpr const char* text = testing::k_##table##_json;                            \
    static auto to_json(const table::Model& m) { return row##_model_to_json(m); }             \
    static auto from_value(const Json& v) { return row##_model_from_value(v); }               \
    static auto from_json(const Json& v) { return row##_model_from_json(v); }                 \
    static auto from_object(const Json& v) { return row##_model_from_object(v); }             \
    static auto from_array(const Json& v) { return row##_model_from_array(v); }               \
    static auto partial(const Json& v) { return row##_from_json(v); }                         \
    static auto unchanged(table::Model m) { return table##_into_active_model(std::move(m)); } \
  };
// Expands to one case struct per listed table. A table in the list without its sample function and
// golden constant in row_samples.hpp stops this from compiling.
DORVANT_ROW_JSON_TABLES(DORVANT_TEST_ROW_CASE)
#undef DORVANT_TEST_ROW_CASE

using AllTables =
    ::testing::Types<cameras_case, cards_case, clients_case, contract_cars_case, contract_products_case, contracts_case,
                     discounts_case, dispenser_ports_case, dispensers_case, fueling_order_case, groups_case,
                     limits_case, marks_case, nozzles_case, order_items_case, orders_case, payments_case, prices_case,
                     products_case, shifts_case, tanks_case, taxes_case, units_case, users_case>;

template <class T>
class RowJson : public ::testing::Test {};
// AllTables is kept by hand: a table added to the macro list alone gets a case struct but runs no
// test until it is named there too.
TYPED_TEST_SUITE(RowJson, AllTables);

// EXPECT is used because ASSERT needs a function returning void. After a parse failure the caller
// carries on with a null value.
Json parsed(const char* text) {
  auto v = types::parse_json(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Json();
}

// The object's member values in the table's column order.
template <class E>
Json as_array(const Json& object) {
  Json out = Json::array();
  // The object must hold every column, since the result of find is dereferenced unchecked.
  for (const auto& c : E::info.columns) out.push_back(*object.find(c.name));
  return out;
}

template <class E>
std::string text_of(const auto& result) {
  // A failure becomes text as well, so one comparison with the golden string also shows why a read
  // failed.
  if (!result) return "error: " + result.error().message;
  return row_text<E>(*result);
}

TYPED_TEST(RowJson, WritesTheGoldenText) {
  using C = TypeParam;
  const auto value = C::to_json(C::sample());
  ASSERT_TRUE(value);
  EXPECT_EQ(types::to_json_text(*value), C::text);
  EXPECT_EQ(row_text<typename C::E>(C::sample()), C::text);
  // The value's members are already in name order: every column once.
  const auto* members = value->as_object();
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->size(), column_count<typename C::E>);
  // Strictly ascending keys rule out duplicates, which together with the count above means no
  // column is written twice.
  for (std::size_t i = 1; i < members->size(); ++i) EXPECT_LT((*members)[i - 1].key, (*members)[i].key);
}

TYPED_TEST(RowJson, ReadsTheObjectBack) {
  using C = TypeParam;
  const Json object = parsed(C::text);
  auto row = C::from_value(object);
  // The streamed part is evaluated only when the assertion fails, so error() is not called on a
  // good row.
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(*row, C::sample());
  EXPECT_EQ(text_of<typename C::E>(row), C::text);  // scales and instants as written
  EXPECT_EQ(text_of<typename C::E>(C::from_json(object)), C::text);
  EXPECT_EQ(text_of<typename C::E>(C::from_object(object)), C::text);
}

TYPED_TEST(RowJson, ReadsTheArrayFormBack) {
  using C = TypeParam;
  // Array positions follow E::info.columns, whereas the golden text is sorted by name, so the
  // values have to be reordered first.
  const Json array = as_array<typename C::E>(parsed(C::text));
  EXPECT_EQ(text_of<typename C::E>(C::from_value(array)), C::text);
  EXPECT_EQ(text_of<typename C::E>(C::from_array(array)), C::text);
}

TYPED_TEST(RowJson, ArraysOfTheWrongLength) {
  using C = TypeParam;
  // For marks, with seven columns, the three lengths tried below are 0, 8 and 6. Too few elements
  // names the expected count; too many has its own wording.
  constexpr std::size_t n = column_count<typename C::E>;
  const std::string expectation = "struct Model with " + std::to_string(n) + " elements";
  auto empty = C::from_value(Json::array());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "invalid length 0, expected " + expectation);

  Json longer = as_array<typename C::E>(parsed(C::text));
  // The first n elements are valid, so the extra one is the sole reason to fail.
  longer.push_back(Json(true));
  auto too_long = C::from_value(longer);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");

  // One element short: the last column has no default in any table.
  Json shorter = as_array<typename C::E>(parsed(C::text));
  shorter.as_array()->pop_back();
  auto too_short = C::from_value(shorter);
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error().message, "invalid length " + std::to_string(n - 1) + ", expected " + expectation);
}

TYPED_TEST(RowJson, RefusesOtherValuesAndNamesTheMissingId) {
  using C = TypeParam;
  // The empty object has the right type and lacks every field, so the last case also fixes `id` as
  // the first one reported.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(), "invalid type: null, expected struct Model"},
      {Json(true), "invalid type: boolean `true`, expected struct Model"},
      {Json(5), "invalid type: integer `5`, expected struct Model"},
      {Json("x"), "invalid type: string \"x\", expected struct Model"},
      {Json::object(), "missing field `id`"},
  };
  for (const auto& [value, message] : cases) {
    auto row = C::from_value(value);
    ASSERT_FALSE(row) << message;
    EXPECT_EQ(row.error().message, message);
  }
}

TYPED_TEST(RowJson, PartialFormOfAWholeObjectSetsEveryColumn) {
  using C = TypeParam;
  auto am = C::partial(parsed(C::text));
  ASSERT_TRUE(am) << am.error().text;
  // Columns whose JSON value is null, such as deleted_at in most samples, must count as Set too.
  // The cast relies on Column values running from 0 in step with the count.
  for (std::size_t i = 0; i < column_count<typename C::E>; ++i)
    EXPECT_EQ(am->state(static_cast<typename C::E::Column>(i)), SlotState::Set) << i;
  EXPECT_EQ(am->values(), C::sample());
}

TYPED_TEST(RowJson, PartialFormRefusesAnythingButAnObject) {
  using C = TypeParam;
  const std::string message = "Json Error: invalid type: expected JSON object for " + std::string(C::E::name);
  // The array form that from_value accepts is refused here, and Json("{}") is a string, not an
  // object.
  for (const Json& value : {as_array<typename C::E>(parsed(C::text)), Json("{}"), Json(1), Json()}) {
    auto am = C::partial(value);
    ASSERT_FALSE(am);
    EXPECT_EQ(am.error().text, message);
  }
  auto empty = C::partial(Json::object());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "Json Error: missing field `id`");
}

TYPED_TEST(RowJson, IntoActiveModelLeavesEveryColumnUnchanged) {
  using C = TypeParam;
  // Unlike the partial form, which marks columns Set, converting a whole model must leave nothing
  // marked as changed while keeping the values.
  const auto am = C::unchanged(C::sample());
  for (std::size_t i = 0; i < column_count<typename C::E>; ++i)
    EXPECT_EQ(am.state(static_cast<typename C::E::Column>(i)), SlotState::Unchanged) << i;
  EXPECT_EQ(am.values(), C::sample());
}

}  // namespace
}  // namespace dorvant::entity::json
