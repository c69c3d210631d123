// Inserting, updating and reading rows through the change-tracking form on a migrated file.

#include "entity/fueling_order.hpp"
#include "entity/orders.hpp"
#include "entity/shifts.hpp"
#include "entity/sync_queue.hpp"
#include "entity/user_to_role.hpp"
#include "entity_fixture.hpp"

namespace dorvant::entity {
namespace {

using database::Value;

class Crud : public ::testing::Test {
 protected:
  std::int64_t count(const std::string& table) {
    return t.db().execAndGet("SELECT COUNT(*) FROM " + database::quote_identifier(table)).getInt64();
  }
  testing::MigratedDatabase t;
};

orders::ActiveModel new_order(const std::string& id) {
  orders::ActiveModel am;
  am.put<orders::Column::id>(id);
  am.put<orders::Column::order_type>("Sale");
  am.put<orders::Column::d_created>(*DateTime::from_unix(1714558830));
  am.put<orders::Column::summ>(*Decimal::parse("150.5"));
  am.put<orders::Column::tax>(Decimal(0));
  am.put<orders::Column::device_id>("dev");
  return am;
}

TEST_F(Crud, InsertLeavesNotSetColumnsToTheSchemaButAlwaysStampsTheRow) {
  auto row = insert_and_fetch(t.conn(), new_order("o1"));
  ASSERT_TRUE(row) << row.error().text;
  EXPECT_EQ(row->version, 1) << "the schema's default";
  EXPECT_FALSE(row->comment);
  EXPECT_EQ(row->summ.to_string(), "150.5");
  EXPECT_NE(row->created_at, "CURRENT_TIMESTAMP");
  EXPECT_TRUE(row->created_at.ends_with("+00:00")) << row->created_at;
  EXPECT_EQ(row->created_at, row->updated_at);

  // Stamps the caller set are written as given.
  auto am = new_order("o2");
  am.put<orders::Column::created_at>("2020-01-01T00:00:00+00:00");
  auto given = insert_and_fetch(t.conn(), am);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->created_at, "2020-01-01T00:00:00+00:00");
  EXPECT_NE(given->updated_at, "2020-01-01T00:00:00+00:00");
}

// The row insert_and_fetch gives back is the row as stored: what a read of it gives afterwards,
// slot for slot, however the given values were written (numbers stored as the column takes them).
TEST_F(Crud, InsertedRowIsTheStoredRow) {
  int n = 0;
  for (const char* summ : {"150.50", "0.1", "12345678.123456", "-0.000001"}) {
    const std::string id = "r" + std::to_string(n++);
    auto am = new_order(id);
    am.put<orders::Column::summ>(*Decimal::parse(summ));
    am.put<orders::Column::comment>(std::optional<std::string>("given"));
    auto given = insert_and_fetch(t.conn(), am);
    ASSERT_TRUE(given) << given.error().text;
    auto stored = find_by_key<orders::Entity>(t.conn(), {Value(id)});
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(orders::ActiveModel::from_model(*given), orders::ActiveModel::from_model(**stored)) << summ;
  }
  EXPECT_EQ(count("orders"), 4);
  // A row the table refuses (the key taken) gives the error and leaves the table as it was.
  EXPECT_FALSE(insert_and_fetch(t.conn(), new_order("r0")));
  EXPECT_EQ(count("orders"), 4);
}

TEST_F(Crud, UpdateWritesOnlySetSlotsAndNeverTheKey) {
  ASSERT_TRUE(insert(t.conn(), new_order("o1")));
  auto loaded = find_by_key<orders::Entity>(t.conn(), {Value("o1")});
  ASSERT_TRUE(loaded && *loaded);
  auto am = orders::ActiveModel::from_model(**loaded);
  EXPECT_EQ(*update(t.conn(), am), 0) << "a form made from a row writes nothing";

  // Another writer changes the comment meanwhile: an unchanged slot must not overwrite it.
  t.db().exec("UPDATE orders SET comment = 'theirs' WHERE id = 'o1'");
  ASSERT_TRUE(am.set(orders::Column::d_move, Value(*DateTime::from_unix(1714560000))));
  ASSERT_TRUE(am.set(orders::Column::client_id, Value::null(database::ValueKind::Text)));
  EXPECT_EQ(*update(t.conn(), am), 1);
  auto after = find_by_key<orders::Entity>(t.conn(), {Value("o1")});
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->comment, std::optional<std::string>("theirs"));
  EXPECT_EQ((*after)->d_move, DateTime::from_unix(1714560000));

  am.clear(orders::Column::id);
  EXPECT_FALSE(update(t.conn(), am)) << "an update without its key is refused";
}

TEST_F(Crud, InsertManyNeedsTheSameColumnsInEveryForm) {
  auto pair = [](std::string user, std::string role) {
    user_to_role::ActiveModel am;
    am.put<user_to_role::Column::user_id>(std::move(user));
    am.put<user_to_role::Column::role_id>(std::move(role));
    return am;
  };
  const auto seeded = count("user_to_role");
  auto uneven = pair("u1", "r2");
  uneven.clear(user_to_role::Column::role_id);
  EXPECT_FALSE(insert_many<user_to_role::Entity>(t.conn(), {pair("u1", "r1"), uneven}));
  EXPECT_EQ(count("user_to_role"), seeded) << "nothing is written";

  ASSERT_TRUE(insert_many<user_to_role::Entity>(t.conn(), {pair("u1", "r1"), pair("u1", "r2")}));
  EXPECT_EQ(count("user_to_role"), seeded + 2);
  auto again = insert_many<user_to_role::Entity>(t.conn(), {pair("u1", "r2")});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text.find("UNIQUE constraint failed"), std::string::npos) << again.error().text;
}

TEST_F(Crud, AutoIncrementKeysAreReadBack) {
  auto queued = [](std::int64_t version) {
    sync_queue::ActiveModel am;
    am.put<sync_queue::Column::entity_type>("orders");
    am.put<sync_queue::Column::entity_id>("o1");
    am.put<sync_queue::Column::action>("upsert");
    am.put<sync_queue::Column::data>("{}");
    am.put<sync_queue::Column::version>(version);
    am.put<sync_queue::Column::synced>(false);
    return am;
  };
  auto first = insert_and_fetch(t.conn(), queued(1));
  ASSERT_TRUE(first) << first.error().text;
  auto second = insert(t.conn(), queued(2));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->key, std::vector<Value>{Value(first->id + 1)});

  auto top = queued(3);
  top.put<sync_queue::Column::id>(2147483647);
  ASSERT_TRUE(insert(t.conn(), top));
  auto beyond = insert(t.conn(), queued(4));
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().text, "Failed to unpack last_insert_id");
}

TEST_F(Crud, InsertedRowThatCannotBeFoundIsAnError) {
  t.db().exec("CREATE TEMP TRIGGER vanish AFTER INSERT ON shifts BEGIN DELETE FROM shifts; END");
  auto shift = shifts::ActiveModel::from_model({.id = "s1",
                                                .d_open = *DateTime::from_unix(0),
                                                .data_open = "[]",
                                                .user_open_id = "u",
                                                .device_id = "dev",
                                                .created_at = "c",
                                                .updated_at = "u",
                                                .version = 1});
  auto row = insert_and_fetch(t.conn(), shift);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().text, "RecordNotFound Error: Failed to find inserted item");
}

TEST_F(Crud, SecondPourForAnOrderLineIsRefused) {
  auto pour = [](std::string id) {
    fueling_order::Model m{.id = std::move(id),
                           .d_created = *DateTime::from_unix(0),
                           .order_item_id = "line",
                           .nozzle_id = "n",
                           .preset_type = "Volume",
                           .fueling_type = "Regular",
                           .unit_price = "12000",
                           .created_at = "c",
                           .updated_at = "u",
                           .version = 1};
    return fueling_order::ActiveModel::from_model(std::move(m));
  };
  ASSERT_TRUE(insert(t.conn(), pour("f1")));
  EXPECT_FALSE(insert(t.conn(), pour("f2")));
  auto all = fetch_all<fueling_order::Entity>(t.conn(), database::Select(fueling_order::table));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().id, "f1");
}

// The rows of a list of keys, read through the text kept for the list's length, are those the
// SELECT built anew gives, in its order, for every length and again on the next call.
TEST_F(Crud, RowsOfAListOfKeysAreTheBuiltSelectsWhateverTheLength) {
  for (const char* id : {"o1", "o2", "o3", "o4"}) {
    auto order = new_order(id);
    order.put<orders::Column::summ>(*Decimal::parse(std::string(id) == "o2" ? "9" : "1." + std::string(id + 1)));
    ASSERT_TRUE(insert(t.conn(), order));
  }
  const std::vector<std::vector<Value>> lists = {
      {Value("o3")}, {Value("o1"), Value("o4")}, {Value("o4"), Value("none"), Value("o2"), Value("o1")}, {}};
  const std::pair<orders::Column, database::Order> by_summ{orders::Column::summ, database::Order::Desc};
  for (int round = 0; round < 2; ++round) {
    for (const auto& ids : lists) {
      SCOPED_TRACE(std::to_string(ids.size()) + " ids, round " + std::to_string(round));
      for (const bool ordered : {false, true}) {
        database::Select select(orders::table);
        select.where(database::is_in(orders::ref(orders::Column::id), ids));
        if (ordered) select.order_by(orders::ref(by_summ.first), by_summ.second);
        const auto built = fetch_all<orders::Entity>(t.conn(), select);
        const auto kept = ordered ? fetch_where_in<orders::Entity>(t.conn(), orders::Column::id, ids, by_summ)
                                  : fetch_where_in<orders::Entity>(t.conn(), orders::Column::id, ids);
        ASSERT_TRUE(built && kept);
        EXPECT_EQ(*kept, *built);
      }
    }
  }
}

}  // namespace
}  // namespace dorvant::entity
