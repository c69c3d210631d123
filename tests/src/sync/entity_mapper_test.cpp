// Serialising local rows by entity type and id, and reading every row of a type for the full
// upload, on a migrated database.

#include "sync/entity_mapper.hpp"

#include <gtest/gtest.h>

#include "entity/crud.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"
#include "entity/json/row_samples.hpp"
#include "entity/roles.hpp"
#include "entity/user_to_role.hpp"
#include "sync/entity_types.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
namespace samples = entity::json::testing;
namespace rows = dorvant::testing::rows;

// The golden text with the given pieces replaced (a decimal read from its REAL column loses the
// trailing zeros of its fraction).
std::string golden(std::string text, const std::vector<std::pair<std::string, std::string>>& swaps) {
  // The swaps run in list order, each on the text the earlier ones left, and change the first
  // match alone. A piece therefore has to be specific enough that its first occurrence is the
  // intended one, which is why some callers include the key along with the value.
  for (const auto& [from, to] : swaps) {
    const auto at = text.find(from);
    // A piece that isn't found is recorded as a failure without stopping the test. The text then
    // stays as it was, so the caller's comparison still runs and prints both sides.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// Folds the three outcomes of a lookup into one string, so that a single comparison covers them: a
// failed call, a successful call that found no row, and a row's JSON text. The outer result has to
// be tested before the optional inside it, since reading the value of a failed result isn't
// allowed.
std::string text_of(const types::Result<std::optional<types::Json>>& r) {
  if (!r) return "error: " + r.error().text();
  if (!*r) return "none";
  return types::to_json_text(**r);
}

// Entity type names are their own vocabulary, matched exactly: the type is "fueling_orders" though
// its entity lives in fueling_order, while "department_product" is singular and its plural is
// refused.
TEST(EntityMapper, EntityTypesAreMatchedWholeAndKeptApartFromTables) {
  MigratedDatabase t;
  // The names differ from known types by case, a leading space, a missing or added plural, or by
  // being empty. No row has the id "x", so getting the type error here rather than "none" shows
  // that an unknown type is told apart from a missing row.
  for (const char* unknown : {"Users", " users", "user", "roles", "department_products", "fueling_order", ""}) {
    EXPECT_EQ(text_of(serialize_entity_by_id(t.db(), unknown, "x")),
              "error: Unknown entity type: " + std::string(unknown));
    auto all = read_all_rows_of_type(t.db(), unknown);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().text(), "Unknown entity type: " + std::string(unknown));
  }
  // For a known type, having no such row is a success: an empty optional from the lookup by id, an
  // empty list from the full read. An empty id is treated like any other id that matches nothing.
  EXPECT_EQ(text_of(serialize_entity_by_id(t.db(), "department_product", "x")), "none");
  EXPECT_TRUE(read_all_rows_of_type(t.db(), "department_product")->empty());
  EXPECT_EQ(text_of(serialize_entity_by_id(t.db(), "marks", "")), "none");

  t.put<entity::fueling_order::Entity>(samples::sample_fueling_order());
  // Stored as REAL, "239760.00" comes back as "239760" and "20.00" as "20". The second swap
  // carries the key preset_volume, so it can't hit another field that holds the same number.
  EXPECT_EQ(text_of(serialize_entity_by_id(t.db(), "fueling_orders", "fo-1")),
            golden(samples::k_fueling_order_json,
                   {{R"("239760.00")", R"("239760")"}, {R"("preset_volume":"20.00")", R"("preset_volume":"20")"}}));
  auto all = read_all_rows_of_type(t.db(), "fueling_orders");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  // The full read hands out the id and version beside the JSON, so a caller needn't dig them out
  // of the data.
  EXPECT_EQ(all->front().entity_id, "fo-1");
  EXPECT_EQ(all->front().version, 3);
}

TEST(EntityMapper, SoftDeletedRowsTravelWithTheirDeletedAt) {
  MigratedDatabase t;
  t.put<entity::cards::Entity>(samples::sample_cards());  // the sample is soft-deleted
  // The lookup by id doesn't filter on deleted_at; a deleted row has to stay readable so that its
  // deletion can be sent. The swaps again follow the REAL columns: "1500.50" becomes "1500.5" and
  // "0.00" becomes "0".
  EXPECT_EQ(text_of(serialize_entity_by_id(t.db(), "cards", "card-1")),
            golden(samples::k_cards_json, {{R"("1500.50")", R"("1500.5")"}, {R"("0.00")", R"("0")"}}));
}

TEST(EntityMapper, UsersCarryTheirRoleNames) {
  MigratedDatabase t;
  // Clears the links the database starts with, so that the roles seen below come from this test
  // alone.
  t.db().exec("DELETE FROM user_to_role");
  t.put<entity::users::Entity>(samples::sample_users());
  auto bare = serialize_entity_by_id(t.db(), "users", "u-1");
  // Two checks in one: the call succeeded, and it found a row. The double dereference on the next
  // line needs both.
  ASSERT_TRUE(bare && *bare);
  // A user without roles carries an empty array; the key is neither left out nor null.
  EXPECT_EQ(types::to_json_text(*(*bare)->find("roles")), "[]");

  // The role is itself marked deleted, yet its name is expected below: the names follow the link
  // rows, whatever the role's own deleted_at says.
  rows::role("r-x", "Seller").created("c").updated("u").deleted("gone").insert(t.db());
  rows::role_link("u-1", "r-x").insert(t.db());
  auto with_role = serialize_entity_by_id(t.db(), "users", "u-1");
  ASSERT_TRUE(with_role && *with_role);
  const std::string text = types::to_json_text(**with_role);
  // The neighbours are part of the searched piece, so this also pins the place of the added key:
  // "roles" sits between "phone_number" and "updated_at", in alphabetical order, rather than being
  // appended at the end.
  EXPECT_NE(text.find(R"("phone_number":"+998 90 000 00 00","roles":["Seller"],"updated_at")"), std::string::npos)
      << text;
}

TEST(EntityMapper, DiscountsCarryTheirLinksAndParsedOrderTypes) {
  MigratedDatabase t;
  auto discount = samples::sample_discounts();
  t.put<entity::discounts::Entity>(discount);
  // The links go in as p-b and then p-a, but are expected back as p-a, p-b, so the output order
  // doesn't depend on insertion order. The d-3 link, and the d-2 group link below, belong to other
  // discounts and must not leak into d-1.
  for (const auto& [discount, product] : {std::pair{"d-1", "p-b"}, {"d-1", "p-a"}, {"d-3", "p-c"}})
    rows::discount_link(discount, product).insert(t.db());
  rows::discount_group_link("d-2", "g-other").insert(t.db());
  auto linked = serialize_entity_by_id(t.db(), "discounts", "d-1");
  ASSERT_TRUE(linked && *linked);
  const auto& v = **linked;
  // The column holds text, but the serialised value is a real JSON array, not a string with an
  // array inside it.
  EXPECT_EQ(types::to_json_text(*v.find("order_types")), R"(["Sale","Return"])");
  EXPECT_EQ(types::to_json_text(*v.find("product_ids")), R"(["p-a","p-b"])");
  EXPECT_EQ(types::to_json_text(*v.find("group_ids")), "[]");

  // Stored text that doesn't parse, the empty string included, drops the order_types key and
  // leaves the rest of the row usable; the lookup as a whole still succeeds.
  for (const char* stored : {"not json", ""}) {
    t.db().exec(std::string("UPDATE discounts SET order_types = '") + stored + "'");
    auto again = serialize_entity_by_id(t.db(), "discounts", "d-1");
    EXPECT_EQ((*again)->find("order_types"), nullptr) << stored;
  }
  // NULL ends the same way as unparsable text. Reading through the full listing this time shows
  // that it completes rows with their links just as the lookup by id does.
  t.db().exec("UPDATE discounts SET order_types = NULL");
  auto rows = read_all_rows_of_type(t.db(), "discounts");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().data.find("order_types"), nullptr);
  EXPECT_EQ(types::to_json_text(*rows->front().data.find("product_ids")), R"(["p-a","p-b"])");
}

// The rows of an order written straight as change record text: the texts of the rows as
// serialised, in the same order, with the same versions; the completed types (users) too, and an
// unknown type or column is refused as before.
TEST(EntityMapper, RowTextsAreTheTextsOfTheSerialisedRows) {
  MigratedDatabase t;
  const auto order = samples::sample_orders();
  // Both functions are given the model itself, before it is stored, so this compares the two
  // writers directly with no column conversion in between.
  EXPECT_EQ(order_row_text(order), types::to_json_text(*serialize_order_row(t.db(), order)));
  t.put<entity::orders::Entity>(order);
  auto line = samples::sample_order_items();
  t.put<entity::order_items::Entity>(line);
  // A second line of the same order, deleted and with another version. The expected count of 2 for
  // o-1 below means that deleted lines are returned along with live ones.
  line.id = "oi-2";
  line.deleted_at = std::string("2026-03-02T09:00:00+00:00");
  line.version = 7;
  t.put<entity::order_items::Entity>(line);
  t.put<entity::payments::Entity>(samples::sample_payments());
  t.db().exec("DELETE FROM user_to_role");
  t.put<entity::users::Entity>(samples::sample_users());
  rows::role("r-x", "Seller").created("c").updated("u").insert(t.db());
  rows::role_link("u-1", "r-x").insert(t.db());

  // One read to compare, with the exact number of rows it has to give. Without that number, two
  // empty lists would agree and the comparison would prove nothing.
  struct Case {
    const char* type;
    const char* column;
    std::string value;
    std::size_t rows;
  };
  // The last case asks for an order that doesn't exist: both reads succeed with an empty list.
  for (const auto& c : {Case{"order_items", "order_id", "o-1", 2}, Case{"payments", "order_id", "o-1", 1},
                        Case{"users", "id", "u-1", 1}, Case{"order_items", "order_id", "o-none", 0}}) {
    const auto texts = read_row_texts_where(t.db(), c.type, c.column, c.value);
    const auto values = read_rows_where(t.db(), c.type, c.column, c.value);
    ASSERT_TRUE(texts && values) << c.type;
    ASSERT_EQ(texts->size(), c.rows) << c.type;
    ASSERT_EQ(values->size(), c.rows) << c.type;
    // Comparing index by index makes the row order part of the agreement, not just the set of
    // rows.
    for (std::size_t i = 0; i < c.rows; ++i) {
      EXPECT_EQ((*texts)[i].entity_id, (*values)[i].entity_id);
      EXPECT_EQ((*texts)[i].data, types::to_json_text((*values)[i].data));
      EXPECT_EQ((*texts)[i].version, (*values)[i].version);
    }
  }
  // A writer's payment rows as read give the same texts.
  const auto payment =
      entity::find_by_key<entity::payments::Entity>(database::Conn(t.db()), {database::Value("pay-1")});
  ASSERT_TRUE(payment && *payment);
  // The payment was read back from the database rather than taken from the sample, since its
  // decimals lose trailing zeros in the REAL columns and the texts would otherwise differ.
  const auto held = payment_row_texts({**payment});
  const auto read = read_row_texts_where(t.db(), "payments", "order_id", "o-1");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held.front().entity_id, read->front().entity_id);
  EXPECT_EQ(held.front().data, read->front().data);
  EXPECT_EQ(held.front().version, read->front().version);
  const auto users = read_row_texts_where(t.db(), "users", "id", "u-1");
  EXPECT_NE(users->front().data.find(R"("roles":["Seller"])"), std::string::npos) << users->front().data;
  EXPECT_EQ(read_row_texts_where(t.db(), "Users", "id", "u-1").error().text(), "Unknown entity type: Users");
  // A column the table doesn't have comes back as a failed result, not as an exception or an empty
  // list.
  EXPECT_FALSE(read_row_texts_where(t.db(), "payments", "no_such_column", "o-1"));
}

TEST(EntityMapper, CountingCoversEveryTableDepartmentProductIncluded) {
  MigratedDatabase t;
  // The database may hold rows from the start, so the test works with the difference from this
  // count rather than an absolute number.
  auto before = count_local_rows(t.db());
  ASSERT_TRUE(before) << before.error().text();
  t.put<entity::marks::Entity>(samples::sample_marks());
  t.put<entity::fueling_order::Entity>(samples::sample_fueling_order());
  rows::department_product("dep", "p-1", "co").balance("1").created("c").updated("u").insert(t.db());
  // Three rows were added, one each in marks, fueling_order and department_product, and all three
  // are counted.
  EXPECT_EQ(*count_local_rows(t.db()), *before + 3);

  std::uint64_t listed = 0;
  for (const auto& type : SYNC_ENTITY_TYPES) {
    auto rows = read_all_rows_of_type(t.db(), type.entity_type);
    ASSERT_TRUE(rows) << type.entity_type;
    listed += rows->size();
  }
  // Reading type by type falls one row short of the count. The missing one is the
  // department_product row added above, which the count includes and this listing does not return;
  // a caller that compares the two totals must allow for it.
  EXPECT_EQ(listed + 1, *count_local_rows(t.db()));
}

}  // namespace
}  // namespace dorvant::sync
