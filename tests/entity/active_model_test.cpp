// The change-tracking form: slot states, exact-kind setting, conversion back to a row record.

#include <gtest/gtest.h>

#include "entity/orders.hpp"
#include "entity/shifts.hpp"
#include "entity/tanks.hpp"
#include "entity/users.hpp"

namespace dorvant::entity {
namespace {

using database::Value;
using database::ValueKind;

users::Model sample_user() {
  return {"u1", "Ann Lee", "ann", "hash", "+998", "dev", "2024-01-01", "2024-01-02", std::nullopt, 3};
}

TEST(ActiveModel, FromModelIsUnchangedAndConvertsBackEqual) {
  const auto user = sample_user();
  auto am = users::ActiveModel::from_model(user);
  for (const auto c : users::all_columns()) EXPECT_EQ(am.state(c), SlotState::Unchanged);
  EXPECT_EQ(am.get(users::Column::version), (Tracked{SlotState::Unchanged, Value(std::int64_t{3})}));
  EXPECT_EQ(am.get(users::Column::deleted_at), (Tracked{SlotState::Unchanged, Value::null(ValueKind::Text)}));
  auto back = am.into_model();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, user);
  EXPECT_EQ(am.key_value(), (std::vector<Value>{Value("u1")}));
}

TEST(ActiveModel, SetAcceptsOnlyTheColumnsOwnKind) {
  auto am = users::ActiveModel::from_model(sample_user());
  struct Case {
    users::Column column;
    Value value;
    bool ok;
  };
  const std::vector<Case> cases = {
      {users::Column::version, Value(std::int32_t{4}), false},       // no widening
      {users::Column::version, Value::null(ValueKind::I64), false},  // required column
      {users::Column::username, Value::null(ValueKind::Text), false},
      {users::Column::deleted_at, Value::null(ValueKind::I64), false},  // a null of another kind
      {users::Column::full_name, Value(std::int64_t{1}), false},
      {users::Column::version, Value(std::int64_t{4}), true},
      {users::Column::deleted_at, Value::null(ValueKind::Text), true},
      {users::Column::deleted_at, Value("2024-02-02"), true},
  };
  for (const auto& c : cases) {
    const auto before = am;
    auto r = am.set(c.column, c.value);
    if (c.ok) {
      EXPECT_TRUE(r) << users::column_name(c.column);
      EXPECT_EQ(am.get(c.column), (Tracked{SlotState::Set, c.value}));
    } else {
      ASSERT_FALSE(r) << users::column_name(c.column);
      EXPECT_EQ(r.error().text, "Type Error: Value type mismatch");
      EXPECT_EQ(am, before) << "a failed set changes nothing";
    }
  }
}

TEST(ActiveModel, TakeAndClearLeaveTheSlotNotSet) {
  auto am = orders::ActiveModel::from_model(orders::Model{.id = "o1", .summ = 5});
  auto taken = am.take(orders::Column::summ);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->value, Value(database::Decimal(5)));
  EXPECT_EQ(am.state(orders::Column::summ), SlotState::NotSet);
  EXPECT_FALSE(am.get(orders::Column::summ));
  am.clear(orders::Column::id);
  EXPECT_FALSE(am.key_value());
}

TEST(ActiveModel, IntoModelNamesTheFirstSlotNotSet) {
  users::ActiveModel fresh;
  EXPECT_EQ(fresh.into_model().error().text, "Attribute id is NotSet");

  auto am = users::ActiveModel::from_model(sample_user());
  am.clear(users::Column::version);
  am.clear(users::Column::full_name);
  EXPECT_EQ(am.into_model().error().text, "Attribute full_name is NotSet");

  auto shift = shifts::ActiveModel::from_model(shifts::Model{});
  shift.clear(shifts::Column::deleted_at);
  shift.clear(shifts::Column::d_close);
  EXPECT_EQ(shift.into_model().error().text, "Attribute d_close is NotSet");
}

TEST(ActiveModel, TypedPutAndNarrowKinds) {
  tanks::ActiveModel am;
  am.put<tanks::Column::address>(std::uint8_t{200});
  EXPECT_EQ(am.get(tanks::Column::address)->value, Value(std::uint8_t{200}));
  EXPECT_FALSE(am.set(tanks::Column::address, Value(std::int32_t{5})));
  EXPECT_FALSE(am.set(tanks::Column::address, Value(std::int8_t{5})));
  EXPECT_TRUE(am.set(tanks::Column::address, Value::null(ValueKind::U8)));
  EXPECT_EQ(am.values().address, std::nullopt);
}

TEST(ActiveModel, ColumnsAndDefinitionsFollowTheDeclaration) {
  EXPECT_EQ(orders::all_columns().size(), 19u);
  EXPECT_EQ(orders::column_name(orders::Column::moved_by_user_id), "moved_by_user_id");
  EXPECT_EQ(orders::column_def(orders::Column::comment),
            (database::ColumnDef{database::DeclType::LongText, true, false, false}));
  EXPECT_EQ(orders::column_def(orders::Column::d_created),
            (database::ColumnDef{database::DeclType::TimestampTz, false, false, false}));
  EXPECT_EQ(tanks::column_def(tanks::Column::address),
            (database::ColumnDef{database::DeclType::TinyUnsigned, true, false, false}));
  EXPECT_EQ(orders::table.name, "orders");
  EXPECT_EQ(orders::table.key.size(), 1u);
}

}  // namespace
}  // namespace dorvant::entity
